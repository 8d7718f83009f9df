#pragma once
// Puts a control where the layout says, under its designed name.

#include <QRect>
#include <QWidget>

template <class Control>
Control* Place(Control* control, const char* name, QRect geometry)
{
    control->setObjectName(name);
    control->setGeometry(geometry);
    return control;
}
