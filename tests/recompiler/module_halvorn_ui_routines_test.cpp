// The halvorn_ui routines whose steps are given instruction by instruction,
// end to end: the project's own assembly of each stands at its address in the
// synthetic image of module_halvorn_ui_image.s, the build recompiles it with
// the rows and facts of module_halvorn_ui_manifest/ and compiles the
// fragments into this test. Each case enters a routine the way a caller's BL
// does and runs it against the reference interpreter instruction by
// instruction; the routines they call are the image's stand-ins, which count
// their calls, keep their last arguments and answer from a list per call.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "routine_run.h"
#include "runtime/runtime.h"
#include "step_compare.h"

namespace {

using namespace qmtest;

constexpr uint32_t kBack = kReturnPoint | 1u;  // what a pop into r0 leaves there

// The stand-ins' records (see the image): calls, last r0-r3, answers.
constexpr StandIns kStandIns{0x02000A00, 0x02000A80, 0x02000C80};
constexpr uint32_t kKeyWord = 0x02000900;

// The stand-ins by number.
enum StandIn : uint32_t {
    kEntryRecord = 0,    // overworld_cam thunk #3
    kActorCheck = 1,     // overworld_cam thunk #67
    kLinkedRecord = 2,   // overworld_cam thunk #16
    kKindCheck = 3,      // overworld_cam thunk #87
    kListHandOver = 4,   // status_ui 0x0802281C
    kListMark = 5,       // battle_cam thunk #28
    kExpand = 6,         // window_ui 0x0801965C
    kDrawText = 7,       // window_ui 0x08017AA4
    kFrameAdd = 8,       // boot 0x080041D8
    kFlagSet = 9,        // overworld_cam thunk #25
    kFlagHandOn = 10,    // overworld_cam thunk #53
    kSelection = 11,     // status_ui 0x0801DB70
    kSaveFlow = 12,      // status_ui 0x080207C4
    kTextWait = 13,      // window_ui 0x0801776C
    kOptions = 14,       // status_ui 0x0801D4CC
    kPortraitWin = 15,   // window_ui 0x08019DA8
    kWindowOpen = 16,    // window_ui 0x080162D4
    kWindowClear = 17,   // window_ui 0x08016478
    kGraphic = 18,       // window_ui 0x0801A4FC
    kNumber = 19,        // status_ui 0x0801EA08
    kMessage = 20,       // status_ui 0x0801E7C0
    kFrameWait = 21,     // boot 0x080030F8 (its answer becomes the key word)
    kWindowClose = 22,   // window_ui 0x08016418
    kFlagTest = 23,      // overworld_cam thunk #24 (answers from the flag bitmap)
    kByteString = 24,    // status_ui 0x0801E940
    kSpriteValue = 25,   // battle_cam thunk #26
    kSpritePush = 26,    // boot 0x08003DEC
    kStatusUpdate = 27,  // status_ui 0x080219C8
    kCountWindow = 28,   // status_ui 0x08021C34
    kSound = 29,         // audio_save thunk #2
};

// The records by stand-in, under short names for the case table.
Poke calls(StandIn s, uint32_t n) {
    return kStandIns.calls(s, n);
}
Poke arg(StandIn s, uint32_t reg, uint32_t v) {
    return kStandIns.arg(s, reg, v);
}
Poke answer(StandIn s, uint32_t call, uint32_t v) {
    return kStandIns.answer(s, call, v);
}

std::vector<Poke> with(std::vector<Poke> a, const std::vector<Poke>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Records the cases lay out in the scratch RAM.
constexpr uint32_t kEntryRec = 0x02000100, kLinkedRec = 0x02000200;
constexpr uint32_t kCtxSlot = 0x02000300, kWork = 0x02000340;
constexpr uint32_t kFirstList = 0x02000400, kSecondList = 0x02000500;
constexpr uint32_t kBlock = 0x02000600, kBlockPtr = 0x02000880;
constexpr uint32_t kTextWin = 0x02000700, kPortraitWinRec = 0x02000720;
constexpr uint32_t kEntryOneFlag = 0x02000800;
constexpr uint32_t kFlagBits = 0x02000000;  // one bit per game flag
constexpr uint32_t kOut = 0x02000100;

// The literal words of the image.
constexpr uint32_t kWorkMessage = 0x123, kPerFrameRoutine = 0x08028195, kEntryOneMessage = 0x456;
constexpr uint32_t kMessageBase = 0x200;

// Stack addresses the routines hand on: below the caller's sp after their
// pushes and reservations.
constexpr uint32_t kResetList = kStack - 20;    // push {r5, lr}, push {r5}, sub sp, #8
constexpr uint32_t kMessageBuf = kStack - 148;  // push {r5, r6, lr}, push {r6}, sub sp, #132
constexpr uint32_t kPortraitSp = kStack - 56;   // eight saved words, sub sp, #24
constexpr uint32_t kDrawerSp = kStack - 68;     // eight saved words, sub sp, #36

// What the page drawer leaves in its frame after the last row: the flag
// string (16 characters and a 0 byte) and the label buffer.
std::vector<Poke> last_row(const char* flags, const char* label) {
    std::vector<Poke> p;
    for (uint32_t i = 0; i < 16; ++i) p.push_back({kDrawerSp + 8 + i, uint32_t(uint8_t(flags[i])), 1});
    p.push_back({kDrawerSp + 24, 0, 1});
    for (uint32_t i = 0; i < 5; ++i)
        p.push_back({kDrawerSp + 28 + i, i < 3 ? uint32_t(uint8_t(label[i])) : 0u, 1});
    return p;
}

// The portrait lists: three entries, then two; graphic numbers 0x10-0x12
// and 0x20-0x21, the slot field 0x21.
std::vector<Poke> portrait_lists() {
    return {{kBlockPtr, kBlock, 4},
            {kBlock + 0x12, 0x21, 2},
            {kFirstList, 1, 2},
            {kFirstList + 2, 0x10, 2},
            {kFirstList + 4, 2, 2},
            {kFirstList + 6, 0x11, 2},
            {kFirstList + 8, 3, 2},
            {kFirstList + 10, 0x12, 2},
            {kFirstList + 12, 0xFFFF, 2},
            {kSecondList, 7, 2},
            {kSecondList + 2, 0x20, 2},
            {kSecondList + 4, 8, 2},
            {kSecondList + 6, 0x21, 2},
            {kSecondList + 8, 0xFFFF, 2},
            answer(kWindowOpen, 0, kTextWin),
            answer(kPortraitWin, 0, kPortraitWinRec)};
}

// The work block of the frame routine, found through a pointer word; the
// pairing state, found the same way; the received tags, 24 bytes apart.
constexpr uint32_t kWorkPtr = 0x020009C0, kPairPtr = 0x020009C4;
constexpr uint32_t kW = 0x02000300, kPair = 0x02000380, kPairTable = 0x02000400;
constexpr uint32_t kStatusUpdateArg = 0x12345678;

std::vector<Poke> work_block(std::vector<Poke> fields) {
    return with({{kWorkPtr, kW, 4}, {kPairPtr, kPair, 4}}, fields);
}

// The peer's tag (own index 0: the peer's entry is the second).
std::vector<Poke> peer_tag(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t e = kPairTable + 24;
    return {{e + 8, a, 2}, {e + 10, b, 2}, {e + 12, c, 2}, {e + 14, d, 2}};
}

// A work block paired and waiting or counting: countdown t, the window
// open or not.
std::vector<Poke> paired(uint32_t countdown, uint32_t window) {
    return work_block({{kW + 80, 1, 4}, {kW + 76, countdown, 4}, {kW + 68, window, 4}});
}

// The register block the tile copy's literal names: source, destination,
// count and control.
constexpr uint32_t kDmaBlock = 0x02000980;
std::vector<Poke> dma_words(uint32_t source, uint32_t dest) {
    return {{kDmaBlock, source, 4}, {kDmaBlock + 4, dest, 4}, {kDmaBlock + 8, 0x84000008, 4}};
}

using Case = RoutineCase;

// clang-format off
const std::vector<Case>& cases() {
    static const std::vector<Case> k = {
        // Usability test: the tests in their order, each later call only
        // when every earlier test passed.
        {"usability, entry id 0", 0x08025180, true, 7, 0, 1, {},
         {calls(kEntryRecord, 0), calls(kActorCheck, 0), calls(kLinkedRecord, 0)}},
        {"usability, kind 3 refused", 0x08025180, true, 7, 0x21, 1,
         {answer(kEntryRecord, 0, kEntryRec), {kEntryRec + 0x0C, 3, 1}, {kEntryRec + 0x28, 5, 2}},
         {calls(kEntryRecord, 1), arg(kEntryRecord, 0, 0x21), calls(kActorCheck, 0), calls(kLinkedRecord, 0)}},
        {"usability, no linked record", 0x08025180, true, 7, 0x21, 1,
         {answer(kEntryRecord, 0, kEntryRec), {kEntryRec + 2, 1, 1}},
         {calls(kActorCheck, 0), calls(kLinkedRecord, 0)}},
        {"usability, actor check refuses", 0x08025180, true, 7, 0x21, 1,
         {answer(kEntryRecord, 0, kEntryRec), {kEntryRec + 2, 1, 1}, {kEntryRec + 0x28, 5, 2}},
         {calls(kActorCheck, 1), arg(kActorCheck, 0, 7), arg(kActorCheck, 1, 0x21), calls(kLinkedRecord, 0)}},
        {"usability, actor check passes, linked 0x80", 0x08025180, true, 7, 0x21, 0,
         {answer(kEntryRecord, 0, kEntryRec), {kEntryRec + 2, 1, 1}, {kEntryRec + 0x28, 5, 2},
          answer(kActorCheck, 0, 9), answer(kLinkedRecord, 0, kLinkedRec), {kLinkedRec + 1, 0x80, 1}},
         {calls(kActorCheck, 1), calls(kLinkedRecord, 1), arg(kLinkedRecord, 0, 5)}},
        {"usability, no actor check, linked 0x7F", 0x08025180, true, 7, 0x21, 2,
         {answer(kEntryRecord, 0, kEntryRec), {kEntryRec + 0x28, 0x105, 2},
          answer(kLinkedRecord, 0, kLinkedRec), {kLinkedRec + 1, 0x7F, 1}},
         {calls(kActorCheck, 0), calls(kLinkedRecord, 1), arg(kLinkedRecord, 0, 0x105)}},
        {"usability, linked 0xFF", 0x08025180, true, 7, 0x21, 0,
         {answer(kEntryRecord, 0, kEntryRec), {kEntryRec + 0x28, 5, 2},
          answer(kLinkedRecord, 0, kLinkedRec), {kLinkedRec + 1, 0xFF, 1}}},
        // Tile copy: the VRAM addresses of the two tiles and the control
        // word go to the register block in one store; the tile numbers lose
        // the bits outside the literal's mask, and r3 is moved back.
        {"tile copy", 0x080251D4, true, 3, 0x10, 0x06000060, {}, dma_words(0x06000060, 0x06000200),
         0x55550000, false, 0x44440000, kDmaBlock},
        {"tile copy, numbers above the mask", 0x080251D4, true, 0x403, 0xFFFFFFFF, 0x06000060, {},
         dma_words(0x06000060, 0x06007FE0), 0x55550000, false, 0x44440000, kDmaBlock},
        // Work-block frame routine: the easing, the shown sprites, the
        // pairing countdown and its tag test.
        {"frame routine, no work block", 0x08026E80, true, 0, 0, kBack, {},
         {calls(kSpriteValue, 0), calls(kSpritePush, 0), calls(kStatusUpdate, 0)}},
        {"frame routine, easing 10 from 0", 0x08026E80, true, 0, 0, kBack, work_block({{kW + 40, 10, 4}}),
         {{kW + 44, 3, 4}, arg(kSpriteValue, 0, 3), arg(kStatusUpdate, 0, kStatusUpdateArg), calls(kSpritePush, 0)}},
        {"frame routine, easing 0 from 2", 0x08026E80, true, 0, 0, kBack, work_block({{kW + 44, 2, 4}}),
         {{kW + 44, 1, 4}, arg(kSpriteValue, 0, 1)}},
        {"frame routine, easing down by thirds", 0x08026E80, true, 0, 0, kBack,
         work_block({{kW + 40, 0xFFFFFFF0, 4}, {kW + 44, 20, 4}}), {{kW + 44, 8, 4}}},
        {"frame routine, nothing to ease", 0x08026E80, true, 0, 0, kBack, work_block({{kW + 40, 7, 4}, {kW + 44, 7, 4}}),
         {{kW + 44, 7, 4}, calls(kSpriteValue, 0), calls(kStatusUpdate, 1)}},
        {"frame routine, sprites 1 and 2 shown", 0x08026E80, true, 0, 0, kBack,
         work_block({{kW + 37, 1, 1}, {kW + 38, 1, 1}}),
         {calls(kSpritePush, 2), arg(kSpritePush, 0, kW + 24), arg(kSpritePush, 1, 240)}},
        {"frame routine, pairing called off", 0x08026E80, true, 0, 0, kBack,
         with(paired(500, kTextWin), {{kPair + 82, 1, 1}}), {{kW + 76, 0, 4}, calls(kNumber, 0)}},
        {"frame routine, the tag starts the countdown", 0x08026E80, true, 0, 0, kBack,
         with(paired(0xFFFFFFFF, 0), with(peer_tag(69, 68, 86, 83), {answer(kCountWindow, 0, kTextWin)})),
         {{kW + 76, 899, 4}, {kW + 68, kTextWin, 4}, calls(kSound, 0), arg(kNumber, 0, 15), arg(kNumber, 1, 2),
          arg(kNumber, 2, kTextWin), arg(kNumber, 3, 16)}},
        {"frame routine, the tag's own index picks the other entry", 0x08026E80, true, 0, 0, kBack,
         with(paired(0xFFFFFFFF, kTextWin), {{kPair + 80, 1, 1}, {kPairTable + 8, 69, 2}, {kPairTable + 10, 68, 2},
                                             {kPairTable + 12, 86, 2}, {kPairTable + 14, 83, 2}}),
         {{kW + 76, 899, 4}, calls(kCountWindow, 0)}},
        {"frame routine, the tag's second half differs", 0x08026E80, true, 0, 0, kBack,
         with(paired(0xFFFFFFFF, 0), peer_tag(69, 68, 86, 84)),
         {{kW + 76, 0xFFFFFFFF, 4}, calls(kCountWindow, 0), calls(kNumber, 0)}},
        {"frame routine, the tag's first half differs", 0x08026E80, true, 0, 0, kBack,
         with(paired(0xFFFFFFFF, 0), peer_tag(69, 67, 86, 83)), {{kW + 76, 0xFFFFFFFF, 4}}},
        {"frame routine, 840 left plays the sound", 0x08026E80, true, 0, 0, kBack, paired(841, kTextWin),
         {{kW + 76, 840, 4}, calls(kSound, 1), arg(kSound, 0, 108), arg(kNumber, 0, 14), calls(kCountWindow, 0)}},
        {"frame routine, ended countdown shows 0", 0x08026E80, true, 0, 0, kBack, paired(0, kTextWin),
         {{kW + 76, 0, 4}, calls(kSound, 0), arg(kNumber, 0, 0)}},
        {"frame routine, no window record to be had", 0x08026E80, true, 0, 0, kBack, paired(300, 0),
         {{kW + 76, 299, 4}, calls(kCountWindow, 1), {kW + 68, 0, 4}, calls(kNumber, 0)}},
        {"frame routine, no window while +72 is set", 0x08026E80, true, 0, 0, kBack,
         with(paired(300, 0), {{kW + 72, 1, 4}}), {calls(kCountWindow, 0), calls(kNumber, 0)}},
        // Search-kind classifier.
        {"classifier, nibble 1 and kind 64", 0x0802706C, true, kEntryRec, 0, 6,
         {{kEntryRec + 1, 0x21, 1}, {kEntryRec + 3, 64, 1}}, {calls(kKindCheck, 1), arg(kKindCheck, 0, 64)}},
        {"classifier, nibble 11 and kind 4", 0x0802706C, true, kEntryRec, 0, 4,
         {{kEntryRec + 1, 0x1B, 1}, {kEntryRec + 3, 4, 1}}},
        {"classifier, kind check has the last word", 0x0802706C, true, kEntryRec, 0, 5,
         {{kEntryRec + 1, 0x21, 1}, {kEntryRec + 3, 3, 1}, answer(kKindCheck, 0, 1)}},
        {"classifier, nothing matches", 0x0802706C, true, kEntryRec, 0, 0,
         {{kEntryRec + 1, 0x10, 1}, {kEntryRec + 3, 2, 1}}, {calls(kKindCheck, 1)}},
        {"classifier, nibble 1", 0x0802706C, true, kEntryRec, 0, 1, {{kEntryRec + 1, 0xF1, 1}}},
        {"classifier, nibble 11", 0x0802706C, true, kEntryRec, 0, 2, {{kEntryRec + 1, 0x0B, 1}}},
        {"classifier, kind 3", 0x0802706C, true, kEntryRec, 0, 3, {{kEntryRec + 3, 3, 1}}},
        // Empty-list reset: a list of its end mark on the stack, handed on
        // twice; the caller's r9 is kept.
        {"empty-list reset", 0x080270AC, true, 0, 0, kBack, {},
         {{kResetList, 0xFF, 2}, {kResetList + 4, 0x02000308, 4}, arg(kListHandOver, 0, kResetList),
          calls(kListHandOver, 1), arg(kListMark, 0, kResetList), arg(kListMark, 1, 1), calls(kListMark, 1)},
         0x55550000, false, 0x44440000, -1, 0x33330000, 0x02000308},
        // Work-window message: the work block through the caller's frame
        // base, a buffer of 52 halfwords on the stack.
        {"work-window message", 0x080270D8, true, 0, 0, 0,
         {{kCtxSlot, kWork, 4}, {kWork + 68, kTextWin, 4}},
         {arg(kExpand, 0, kWorkMessage), arg(kExpand, 1, kMessageBuf), arg(kExpand, 2, 52),
          arg(kDrawText, 0, kMessageBuf), arg(kDrawText, 1, kTextWin), arg(kDrawText, 2, 0),
          arg(kDrawText, 3, 4), {kMessageBuf + 128, kCtxSlot + 8, 4}},
         0x55550000, false, 0x44440000, -1, 0x33330000, kCtxSlot + 8},
        // Per-frame routine registrar.
        {"registrar", 0x08028EDC, true, 0, 0, kBack, {},
         {arg(kFrameAdd, 0, kPerFrameRoutine), arg(kFrameAdd, 1, 0x0C80), calls(kFrameAdd, 1)}},
        // Hex digit writer: at most five digits, most significant first, no
        // terminator.
        {"hex digits, three of 0x12345", 0x08029274, true, 0x12345, 3, kBack,
         {{kOut, 0xEEEEEEEE, 4}, {kOut + 4, 0xEEEEEEEE, 4}}, {{kOut, 0xEE353433, 4}, {kOut + 4, 0xEEEEEEEE, 4}},
         0x55550000, false, 0x44440000, -1, kOut},
        {"hex digits, seven asked, five written", 0x08029274, true, 0x12345, 7, kBack,
         {{kOut, 0xEEEEEEEE, 4}, {kOut + 4, 0xEEEEEEEE, 4}}, {{kOut, 0x34333231, 4}, {kOut + 4, 0xEEEEEE35, 4}},
         0x55550000, false, 0x44440000, -1, kOut},
        {"hex digits, none", 0x08029274, true, 0x12345, 0, kBack, {{kOut, 0xEEEEEEEE, 4}},
         {{kOut, 0xEEEEEEEE, 4}}, 0x55550000, false, 0x44440000, -1, kOut},
        {"hex digits, letters in upper case", 0x08029274, true, 0x9AF, 3, kBack, {{kOut, 0xEEEEEEEE, 4}},
         {{kOut, 0xEE464139, 4}}, 0x55550000, false, 0x44440000, -1, kOut},
        // Flag editor page drawer: 256 flag tests, a label, a separator and
        // the flags of each of its 16 rows.
        {"page drawer, page 0", 0x080292C4, true, kTextWin, 0, kBack,
         {{kFlagBits + 0x1E, 0x01, 1}, {kFlagBits + 0x1F, 0x80, 1}},
         with(last_row("1000000000000001", "0F0"),
              {calls(kWindowClear, 1), arg(kWindowClear, 0, kTextWin), calls(kFlagTest, 256), arg(kFlagTest, 0, 0xFF),
               calls(kByteString, 49), arg(kByteString, 0, kDrawerSp + 8), arg(kByteString, 1, kTextWin),
               arg(kByteString, 2, 48), arg(kByteString, 3, 136)})},
        {"page drawer, page 8, a flag answered 8", 0x080292C4, true, kTextWin, 8, kBack,
         {{kFlagBits + 0x11E, 0x08, 1}}, with(last_row("0001000000000000", "8F0"), {arg(kFlagTest, 0, 0x8FF)})},
        {"page drawer, page 15 full", 0x080292C4, true, kTextWin, 15, kBack,
         {{kFlagBits + 0x1FE, 0xFF, 1}, {kFlagBits + 0x1FF, 0xFF, 1}},
         with(last_row("1111111111111111", "FF0"), {arg(kFlagTest, 0, 0xFFF)})},
        // The empty routine, lr in either state.
        {"empty routine", 0x080294D0, true, 77, 0, 77},
        {"empty routine to ARM", 0x080294D0, true, 78, 0, 78, {}, {}, 0x55550000, true},
        // Indexed flag setter.
        {"flag setter, b 2 c 5", 0x080294D4, true, 0x1234, 2, kBack, {},
         {arg(kFlagSet, 0, 93), arg(kFlagHandOn, 0, 0x1234), arg(kFlagHandOn, 1, 2), arg(kFlagHandOn, 2, 5)},
         0x55550000, false, 0x44440000, -1, 5},
        {"flag setter, b 0 c 0", 0x080294D4, true, 0xFFFFFFFF, 0, kBack, {},
         {arg(kFlagSet, 0, 48), arg(kFlagHandOn, 0, 0xFFFFFFFF)}, 0x55550000, false, 0x44440000, -1, 0},
        // Save-and-options dispatcher.
        {"dispatcher, selection cancelled", 0x08029504, true, 0, 0, 0xFFFFFFFF,
         {answer(kSelection, 0, 0xFFFFFFFF)},
         {calls(kSelection, 1), calls(kSaveFlow, 0), calls(kTextWait, 0), calls(kOptions, 0)}},
        {"dispatcher, save cancelled then saved", 0x08029504, true, 0, 0, 0,
         {answer(kSaveFlow, 0, 0xFFFFFFFF)}, {calls(kSelection, 2), calls(kSaveFlow, 2)}},
        {"dispatcher, save fails", 0x08029504, true, 0, 0, 0,
         {answer(kSaveFlow, 0, 0xFFFFFFFD)}, {calls(kSelection, 1), calls(kSaveFlow, 1)}},
        {"dispatcher, entry 1", 0x08029504, true, 0, 0, 0, {answer(kSelection, 0, 1)},
         {{kEntryOneFlag, 1, 1}, arg(kTextWait, 0, kEntryOneMessage), arg(kTextWait, 1, 1), calls(kSelection, 1)}},
        {"dispatcher, options cancelled, then cancelled", 0x08029504, true, 0, 0, 0xFFFFFFFF,
         {answer(kSelection, 0, 2), answer(kSelection, 1, 0xFFFFFFFF), answer(kOptions, 0, 0xFFFFFFFF)},
         {calls(kSelection, 2), calls(kOptions, 1)}},
        {"dispatcher, options confirmed", 0x08029504, true, 0, 0, 0, {answer(kSelection, 0, 2)},
         {calls(kSelection, 1), calls(kOptions, 1)}},
        {"dispatcher, unknown entry", 0x08029504, true, 0, 0, 0, {answer(kSelection, 0, 5)},
         {calls(kSaveFlow, 0), calls(kTextWait, 0), calls(kOptions, 0), {kEntryOneFlag, 0, 1}}},
        // Portrait viewer: the two list counts, then one pass per frame.
        {"portrait, A at the first poll", 0x0802977C, true, 0, 0, 0,
         with(portrait_lists(), {{kKeyWord, 0x001, 4}}),
         {arg(kWindowOpen, 0, 10), arg(kWindowOpen, 1, 10), arg(kWindowOpen, 2, 14), arg(kWindowOpen, 3, 3),
          calls(kGraphic, 0), calls(kWindowClose, 2), arg(kWindowClose, 0, kPortraitWinRec),
          arg(kWindowClose, 1, 2), calls(kFrameWait, 1)}},
        {"portrait, Left from entry 0 shows the last, then B", 0x0802977C, true, 0, 0, 0,
         with(portrait_lists(), {{kKeyWord, 0x020, 4}, answer(kFrameWait, 0, 0x002)}),
         {calls(kGraphic, 1), arg(kGraphic, 0, 0xA1), arg(kGraphic, 1, 0), arg(kGraphic, 2, kPortraitSp + 20),
          arg(kGraphic, 3, kPortraitSp + 16), arg(kNumber, 0, 4), arg(kNumber, 1, 2), arg(kNumber, 2, kTextWin),
          arg(kMessage, 0, kMessageBase + 4), arg(kMessage, 2, 24), arg(kWindowClear, 0, kTextWin),
          calls(kFrameWait, 2), {kPortraitSp + 20, 0x21, 4}}},
        {"portrait, R wraps, then Right, then A", 0x0802977C, true, 0, 0, 0,
         with(portrait_lists(), {{kKeyWord, 0x100, 4}, answer(kFrameWait, 0, 0x010), answer(kFrameWait, 1, 0x001)}),
         {calls(kGraphic, 2), arg(kGraphic, 0, 0x11), arg(kMessage, 0, kMessageBase + 1), calls(kFrameWait, 3)}},
        {"portrait, Right twice reaches the last of the first list", 0x0802977C, true, 0, 0, 0,
         with(portrait_lists(), {{kKeyWord, 0x010, 4}, answer(kFrameWait, 0, 0x010), answer(kFrameWait, 1, 0x001)}),
         {calls(kGraphic, 2), arg(kGraphic, 0, 0x12), arg(kNumber, 0, 2)}},
        {"portrait, L from entry 0 hands on a negative dividend", 0x0802977C, true, 0, 0, 0,
         with(portrait_lists(), {{kKeyWord, 0x200, 4}, answer(kFrameWait, 0, 0x001)}),
         {calls(kGraphic, 1), arg(kGraphic, 0, 0), arg(kNumber, 0, 0xFFFFFFFB)}},
        {"portrait, no key draws entry 0 once", 0x0802977C, true, 0, 0, 0,
         with(portrait_lists(), {answer(kFrameWait, 1, 0x002)}),
         {calls(kGraphic, 1), arg(kGraphic, 0, 0x10), calls(kFrameWait, 3)}},
        {"portrait, Left and Right together redraw", 0x0802977C, true, 0, 0, 0,
         with(portrait_lists(), {{kKeyWord, 0x030, 4}, answer(kFrameWait, 0, 0x001)}),
         {calls(kGraphic, 1), arg(kNumber, 0, 0)}},
        {"portrait, A with a direction leaves without drawing", 0x0802977C, true, 0, 0, 0,
         with(portrait_lists(), {{kKeyWord, 0x011, 4}}), {calls(kGraphic, 0), calls(kWindowClear, 0)}},
        {"portrait, empty first list", 0x0802977C, true, 0, 0, 0,
         with(portrait_lists(), {{kFirstList, 0xFFFF, 2}, {kKeyWord, 0x010, 4}, answer(kFrameWait, 0, 0x001)}),
         {calls(kGraphic, 1), arg(kGraphic, 0, 0xA1), arg(kNumber, 0, 1)}},
    };
    return k;
}
// clang-format on

class HalvornUiRoutines : public ModuleRoutines<HalvornUiRoutines> {};

const std::vector<RoutineYield> kYields = {
    {"usability, actor check passes, linked 0x80", 0x08025196},
    {"tile copy", 0x080251EA},
    {"classifier, kind 3", 0x08027086},
    {"frame routine, the tag starts the countdown", 0x08026F00},
    {"frame routine, 840 left plays the sound", 0x08026F6C},
    {"work-window message", 0x080270FA},
    {"flag setter, b 2 c 5", 0x080294E2},
    {"hex digits, seven asked, five written", 0x080292B4},
    {"page drawer, page 15 full", 0x08029344},
    {"dispatcher, save cancelled then saved", 0x08029512},
    {"portrait, R wraps, then Right, then A", 0x080297D0},
    {"portrait, Left from entry 0 shows the last, then B", 0x08029856},
};

QM_MODULE_ROUTINE_TESTS(HalvornUiRoutines, cases(), kYields)

// The portrait viewer's two list counts are idle loops kept inside their
// fragments: each fragment tells the runtime at its back edge, and a count
// of three entries enters its fragment once.
TEST_F(HalvornUiRoutines, ListCountsAreIdleLoopsInsideTheirFragments) {
    for (const char* head : {"0x080297CAu", "0x080297EAu"}) {
        EXPECT_NE(module_.find(std::string("runtime_idle_backedge(") + head + ");"), std::string::npos)
            << head;
    }
    const Case* found = nullptr;
    for (const Case& k : cases()) {
        if (std::string(k.name) == "portrait, A at the first poll") found = &k;
    }
    ASSERT_NE(found, nullptr);
    const Case& c = *found;
    run_recording_entries(c);
    EXPECT_EQ(std::vector<uint32_t>(entries_.begin(), entries_.begin() + 8),
              (std::vector<uint32_t>{0x0802977C, 0x080297A2, 0x080297B4, 0x080297CA, 0x080297D6, 0x080297EA,
                                     0x080297F6, 0x08029800}));
    EXPECT_EQ(g_cpu.R[0], 0u);
}

}  // namespace
