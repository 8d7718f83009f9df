#pragma once
// The component base: an owner destroys what it owns, newest first. There is no design state:
// components here only ever run.

#include <functional>
#include <memory>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

// An event handler, called with the object that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner) : owner_(AOwner) {}
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    ~TComponent() override { DestroyComponents(); }

    // What this owner keeps, destroyed now, newest first (on the thread the components belong to).
    void DestroyComponents()
    {
        while (!components_.empty())
            components_.pop_back();
    }

    TComponent* Owner() const { return owner_; }

    // Takes a component into this owner's keeping and returns it for use.
    template <class T>
    T* InsertComponent(std::unique_ptr<T> component)
    {
        T* raw = component.get();
        components_.push_back(std::move(component));
        return raw;
    }

private:
    TComponent* owner_;
    std::vector<std::unique_ptr<TComponent>> components_;
};
