/*
 * Calls midiHandler with the arguments a MIDI device callback receives and checks its two effects:
 * entries placed in the circular buffer and messages posted to a window. The fixture builds the
 * control record that joins them and passes its address as the instance value; a recorder supplies
 * the window and collects the posts. Tests call the handler, then compare what the recorder and
 * the buffer give back.
 */
#include "MessageRecorder.h"
#include "transport/Circbuf.h"
#include "transport/callback/MidiHandler.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

MIDIHDR someHeader{};
// The handler receives its parameters as integers, so the header's address travels in that form
// and is compared as a pointer later.
const auto H = reinterpret_cast<DWORD_PTR>(&someHeader);

class MidiHandlerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Two slots, so the third call without a read already overflows.
        buffer = CircbufAlloc(2);
        info.PBuffer = buffer;
        info.hWindow = recorder.window;
    }
    void TearDown() override { CircbufFree(buffer); }

    void Call(std::uint32_t wMsg, DWORD_PTR p1, DWORD_PTR p2 = 0)
    {
        midiHandler(1, wMsg, reinterpret_cast<DWORD_PTR>(&info), p1, p2);
    }
    std::optional<TMidiInputBufferItem> Take()
    {
        // The copy is taken before the slot is given back, because the remove call hands out no
        // entry.
        TMidiInputBufferItem item{};
        if (!CircbufReadEvent(buffer, &item))
            return std::nullopt;
        CircbufRemoveEvent(buffer);
        return item;
    }

    MessageRecorder recorder;
    PCircularBuffer buffer = nullptr;
    TMidiCtlInfo info{};
};

struct HandlerCase {
    const char* name;
    std::uint32_t wMsg;
    DWORD_PTR param1;
    bool sysexOnly;
    bool queued;  // an entry with the parameters, and one MIM_DATA notification
};

class MidiHandlerReports : public MidiHandlerTest, public testing::WithParamInterface<HandlerCase> {};

TEST_P(MidiHandlerReports, QueuesOrDropsSilently)
{
    const HandlerCase& c = GetParam();
    info.SysexOnly = c.sysexOnly;
    Call(c.wMsg, c.param1, 4321);

    const auto entry = Take();
    ASSERT_EQ(entry.has_value(), c.queued);
    if (c.queued) {
        EXPECT_EQ(entry->timestamp, 4321u);
        // A short message arrives whole in data with a null sysex; a long one has its header in
        // sysex and 0 in data. Both are announced as MIM_DATA.
        const bool isShort = c.wMsg == MIM_DATA;
        EXPECT_EQ(entry->data, isShort ? c.param1 : 0u);
        EXPECT_EQ(entry->sysex, isShort ? nullptr : &someHeader);
        EXPECT_EQ(recorder.Take(), (std::vector<RecordedMessage>{{MIM_DATA, 0, 0}}));
    } else {
        EXPECT_TRUE(recorder.Take().empty());
    }
}

// The two real-time messages are dropped on a match of the whole parameter, not of its low byte:
// 0xFE goes, 0x01FE stays. The values 0x3C0 and 0x3CA lie one step outside the span from MIM_OPEN
// to MOM_DONE.
INSTANTIATE_TEST_SUITE_P(Reports, MidiHandlerReports,
    testing::Values(HandlerCase{"NoteOn", MIM_DATA, 0x643C90, false, true},
        HandlerCase{"ActiveSensingDropped", MIM_DATA, 0xFE, false, false},
        HandlerCase{"TimingClockDropped", MIM_DATA, 0xF8, false, false},
        HandlerCase{"LowByteFeButMoreIsKept", MIM_DATA, 0x01FE, false, true},
        HandlerCase{"LowByteF8ButMoreIsKept", MIM_DATA, 0x1000F8, false, true},
        HandlerCase{"ShortDroppedWhenSysexOnly", MIM_DATA, 0x643C90, true, false},
        HandlerCase{"LongData", MIM_LONGDATA, H, false, true},
        HandlerCase{"LongDataKeptWhenSysexOnly", MIM_LONGDATA, H, true, true},
        HandlerCase{"LongErrorTreatedAlike", MIM_LONGERROR, H, true, true},
        HandlerCase{"ErrorIgnored", MIM_ERROR, 0x643C90, false, false},
        HandlerCase{"OpenIgnored", MIM_OPEN, 0, false, false},
        HandlerCase{"CloseIgnored", MIM_CLOSE, 0, false, false},
        HandlerCase{"OutputOpenIgnored", MOM_OPEN, 0, false, false},
        HandlerCase{"OutputCloseIgnored", MOM_CLOSE, 0, false, false},
        HandlerCase{"BelowRangeIgnored", 0x3C0, 0x90, false, false},
        HandlerCase{"AboveRangeIgnored", 0x3CA, 0x90, false, false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(MidiHandlerTest, FullBufferPostsOverflowForEachLossAndRecovers)
{
    Call(MIM_DATA, 0x1090);
    Call(MIM_DATA, 0x2090);
    Call(MIM_DATA, 0x3090);
    Call(MIM_DATA, 0x4090);
    EXPECT_EQ(recorder.Take(), (std::vector<RecordedMessage>{
                                   {MIM_DATA, 0, 0}, {MIM_DATA, 0, 0}, {MIM_OVERFLOW, 0, 0}, {MIM_OVERFLOW, 0, 0}}));
    // Taking 0x1090 frees one slot, so 0x5090 is stored behind 0x2090; the lost 0x3090 and 0x4090
    // do not reappear.
    EXPECT_EQ(Take()->data, 0x1090u);
    Call(MIM_DATA, 0x5090);
    EXPECT_EQ(recorder.Take(), (std::vector<RecordedMessage>{{MIM_DATA, 0, 0}}));
    EXPECT_EQ(Take()->data, 0x2090u);
    EXPECT_EQ(Take()->data, 0x5090u);
}

TEST_F(MidiHandlerTest, RecordWithoutBufferDropsInputButPassesDone)
{
    // Clears the handler's pointer alone; the fixture keeps its own, so TearDown still frees the
    // buffer.
    info.PBuffer = nullptr;
    Call(MIM_DATA, 0x643C90);
    Call(MIM_LONGDATA, H);
    Call(MOM_DONE, H);
    EXPECT_EQ(recorder.Take(), (std::vector<RecordedMessage>{{MOM_DONE, 0, static_cast<LPARAM>(H)}}));
}

TEST_F(MidiHandlerTest, NilInstanceDoesNothing)
{
    for (std::uint32_t wMsg : {MIM_DATA, MIM_LONGDATA, MOM_DONE})
        midiHandler(1, wMsg, 0, 0x643C90, 0);
    EXPECT_TRUE(recorder.Take().empty());
    EXPECT_FALSE(Take().has_value());
}

} // namespace
