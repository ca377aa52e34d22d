// What each fault makes of an answer, which request a fault hits, and the
// executable's --fault syntax.
#include "raw_client.h"
#include "sim/fault_syntax.h"
#include "sim/faults.h"
#include "tests/support/fault_builders.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using plcsim::AfterRequest;
using plcsim::Fault;
using plcsim::FaultKind;
using simtest::Bytes;
using simtest::hex;
using namespace testsupport;

// Read of two holding registers and its normal answer.
const Bytes kRequest = {0x12, 0x34, 0x00, 0x00, 0x00, 0x06, 0xFF, 0x03, 0x00, 0x64, 0x00, 0x02};
// 13 bytes: the length field 7 counts the unit, the function code, the byte count and 4 bytes of
// data, and the 6 bytes up to its end come on top.
const Bytes kAnswer = {0x12, 0x34, 0x00, 0x00, 0x00, 0x07, 0xFF, 0x03, 0x04, 0xAA, 0xBB, 0xCC, 0xDD};

// The action defaults to a plain answer, so only the row that holds its answer has to name one.
struct ShapeCase {
    const char* name;
    Fault fault;
    Bytes expected;
    AfterRequest action = AfterRequest::Answer;
};

TEST(ShapeDelivery, EachFaultReshapesTheAnswer)
{
    // An error answer of N bytes has N - 6 in its length field and zeros after the error code: 15
    // bytes give 9, and 9 bytes give 3 with no zeros at all. Extra bytes, in contrast, leave the
    // field at 7 though 16 bytes are sent.
    const ShapeCase cases[] = {
        {"none", Fault{}, kAnswer},
        {"wrong transaction id",
         faultOf(FaultKind::WrongTid),
         {0x12, 0x35, 0x00, 0x00, 0x00, 0x07, 0xFF, 0x03, 0x04, 0xAA, 0xBB, 0xCC, 0xDD}},
        {"extra bytes keep the length field",
         extraBytes(3),
         {0x12, 0x34, 0x00, 0x00, 0x00, 0x07, 0xFF, 0x03, 0x04, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xEE, 0xEE}},
        {"truncate", truncatedTo(5), {0x12, 0x34, 0x00, 0x00, 0x00}},
        {"truncate beyond the answer", truncatedTo(100), kAnswer},
        {"exception", exception(4), {0x12, 0x34, 0x00, 0x00, 0x00, 0x03, 0xFF, 0x83, 0x04}},
        {"full-length error", privateError(2), {0x12, 0x34, 0x00, 0x00, 0x00, 0x07, 0xFF, 0x83, 0x02, 0, 0, 0, 0}},
        {"error of 9 bytes", privateError(2, 9), {0x12, 0x34, 0x00, 0x00, 0x00, 0x03, 0xFF, 0x83, 0x02}},
        {"error longer than the answer",
         privateError(5, 15),
         {0x12, 0x34, 0x00, 0x00, 0x00, 0x09, 0xFF, 0x83, 0x05, 0, 0, 0, 0, 0, 0}},
        {"held whole for the next request", holdUntilNext(), kAnswer, AfterRequest::Hold},
    };
    for (const auto& c : cases) {
        const plcsim::Delivery delivery = plcsim::shapeDelivery(c.fault, kRequest.data(), kAnswer);
        EXPECT_EQ(delivery.action, c.action) << c.name;
        // Asserted rather than expected, since the next checks read the first piece.
        ASSERT_EQ(delivery.pieces.size(), 1u) << c.name;
        EXPECT_EQ(delivery.pieces[0].pauseMs, 0) << c.name;
        EXPECT_EQ(hex(delivery.pieces[0].bytes), hex(c.expected)) << c.name;
    }
}

TEST(ShapeDelivery, WrongTransactionIdWraps)
{
    Bytes request = kRequest;
    Bytes answer = kAnswer;
    // Set in both, so that the request and its normal answer carry the same id, as they do on the
    // wire.
    request[0] = answer[0] = 0xFF;
    request[1] = answer[1] = 0xFF;
    const auto delivery = plcsim::shapeDelivery(faultOf(FaultKind::WrongTid), request.data(), answer);
    // 0xFFFF plus one has to carry into the high byte and wrap to 0x0000; raising the low byte
    // alone would give 0xFF00.
    EXPECT_EQ(delivery.pieces[0].bytes[0], 0x00);
    EXPECT_EQ(delivery.pieces[0].bytes[1], 0x00);
}

TEST(ShapeDelivery, FaultsWithoutAnAnswerSendNothing)
{
    // With no bytes to send, the action alone tells the caller what becomes of the connection: it
    // stays open, closes or is reset.
    const std::pair<FaultKind, AfterRequest> cases[] = {
        {FaultKind::Silent, AfterRequest::Nothing},
        {FaultKind::Close, AfterRequest::Close},
        {FaultKind::Reset, AfterRequest::Reset},
    };
    for (const auto& [kind, action] : cases) {
        const auto delivery = plcsim::shapeDelivery(faultOf(kind), kRequest.data(), kAnswer);
        EXPECT_EQ(delivery.action, action);
        EXPECT_TRUE(delivery.pieces.empty());
    }
}

TEST(ShapeDelivery, DelayAndSplitPauseBeforePieces)
{
    const auto late = plcsim::shapeDelivery(delayed(200), kRequest.data(), kAnswer);
    ASSERT_EQ(late.pieces.size(), 1u);
    // The pause belongs to the piece and comes before its bytes, so a delay is one whole piece
    // with a pause.
    EXPECT_EQ(late.pieces[0].pauseMs, 200);
    EXPECT_EQ(late.pieces[0].bytes, kAnswer);

    // Cuts are offsets into the whole answer, not lengths: cuts at 1, 7 and 12 in 13 bytes make
    // pieces of 1, 6, 5 and 1.
    struct SplitCase {
        std::vector<std::size_t> cuts;
        std::vector<std::size_t> pieceSizes;
    };
    const SplitCase cases[] = {
        {{5}, {5, 8}},
        {{1, 7, 12}, {1, 6, 5, 1}},
        {{0, 5, 5, 13, 40}, {5, 8}}, // empty, repeated and out-of-range cuts are ignored
        {{}, {13}},
    };
    for (const auto& c : cases) {
        const auto delivery = plcsim::shapeDelivery(splitAt(c.cuts, 10), kRequest.data(), kAnswer);
        ASSERT_EQ(delivery.pieces.size(), c.pieceSizes.size());
        Bytes joined;
        for (std::size_t i = 0; i < delivery.pieces.size(); ++i) {
            EXPECT_EQ(delivery.pieces[i].bytes.size(), c.pieceSizes[i]);
            // The pause stands between pieces, so the first one leaves at once.
            EXPECT_EQ(delivery.pieces[i].pauseMs, i == 0 ? 0 : 10);
            joined.insert(joined.end(), delivery.pieces[i].bytes.begin(), delivery.pieces[i].bytes.end());
        }
        // Put together again, the pieces must give the answer with nothing lost, repeated or
        // moved.
        EXPECT_EQ(joined, kAnswer);
    }
}

// One step in the life of a connection: what it holds when a request arrives, what is sent then,
// and what it holds afterwards.
struct HeldCase {
    const char* name;
    Bytes heldBefore; // empty: nothing held
    Fault fault;      // of the request that arrives now, answered kAnswer
    AfterRequest action;
    std::vector<std::pair<Bytes, int>> pieces; // bytes, pause before them
    Bytes heldAfter;
};

// An answer held back by the request before kRequest on the same connection.
const Bytes kEarlier = {0x12, 0x33, 0x00, 0x00, 0x00, 0x06, 0xFF, 0x06, 0x00, 0x05, 0x00, 0x09};

// A lag changes nothing of the answer, only when it leaves; an answer held
// for it leaves on arrival, before the lag.
TEST(ShapeDelivery, ALagKeepsTheAnswerAndLetsTheHeldOneGoFirst)
{
    const auto lag = plcsim::shapeDelivery(lagged(40), kRequest.data(), kAnswer);
    EXPECT_EQ(lag.action, AfterRequest::Answer);
    // A lag and a delay both give one piece with a pause. This flag is what tells them apart, so
    // it must survive all the steps up to the sending.
    EXPECT_TRUE(lag.lagged);
    ASSERT_EQ(lag.pieces.size(), 1u);
    EXPECT_EQ(lag.pieces[0].pauseMs, 40);
    EXPECT_EQ(lag.pieces[0].bytes, kAnswer);
    EXPECT_FALSE(plcsim::shapeDelivery(delayed(40), kRequest.data(), kAnswer).lagged) << "a delay is no lag";

    Bytes held = kEarlier;
    // The held answer is passed by reference: it moves to the front of the delivery and leaves the
    // variable empty, so it can't be sent twice.
    const auto both = plcsim::withHeldAnswer(held, plcsim::shapeDelivery(lagged(40), kRequest.data(), kAnswer));
    EXPECT_TRUE(both.lagged);
    ASSERT_EQ(both.pieces.size(), 2u);
    EXPECT_EQ(both.pieces[0].bytes, kEarlier);
    EXPECT_EQ(both.pieces[0].pauseMs, 0);
    // The pause stays with the new answer. Had it moved to the front, the held answer would have
    // been late as well.
    EXPECT_EQ(both.pieces[1].pauseMs, 40);
    EXPECT_TRUE(held.empty());
}

TEST(WithHeldAnswer, TheHeldAnswerGoesFirstAndWholeWhateverComesNext)
{
    // The 5 and 8 bytes that a cut at 5 makes of kAnswer; the head is also what truncating to 5
    // leaves.
    const Bytes head(kAnswer.begin(), kAnswer.begin() + 5);
    const Bytes tail(kAnswer.begin() + 5, kAnswer.end());
    // In the two rows with a hold, the new answer goes into the held variable and the action
    // changes from Hold to Nothing. If an answer was already held, it is sent and the new one
    // takes its place, so there is at most one.
    const HeldCase cases[] = {
        {"nothing held, nothing to hold", {}, Fault{}, AfterRequest::Answer, {{kAnswer, 0}}, {}},
        {"a hold sends nothing and keeps the answer", {}, holdUntilNext(), AfterRequest::Nothing, {}, kAnswer},
        {"the held answer goes before this one",
         kEarlier,
         Fault{},
         AfterRequest::Answer,
         {{kEarlier, 0}, {kAnswer, 0}},
         {}},
        {"on arrival, before this answer's delay",
         kEarlier,
         delayed(200),
         AfterRequest::Answer,
         {{kEarlier, 0}, {kAnswer, 200}},
         {}},
        {"whole, before a split answer",
         kEarlier,
         splitAt({5}, 10),
         AfterRequest::Answer,
         {{kEarlier, 0}, {head, 0}, {tail, 10}},
         {}},
        {"before a truncated answer", kEarlier, truncatedTo(5), AfterRequest::Answer, {{kEarlier, 0}, {head, 0}}, {}},
        {"a hold after a hold sends the first and keeps the second",
         kEarlier,
         holdUntilNext(),
         AfterRequest::Nothing,
         {{kEarlier, 0}},
         kAnswer},
        {"sent even when this request gets no answer",
         kEarlier,
         faultOf(FaultKind::Silent),
         AfterRequest::Nothing,
         {{kEarlier, 0}},
         {}},
        {"sent before a close", kEarlier, faultOf(FaultKind::Close), AfterRequest::Close, {{kEarlier, 0}}, {}},
        {"sent before a reset", kEarlier, faultOf(FaultKind::Reset), AfterRequest::Reset, {{kEarlier, 0}}, {}},
    };
    for (const auto& c : cases) {
        // A copy, because the call changes it and the table is const.
        Bytes held = c.heldBefore;
        const plcsim::Delivery delivery =
            plcsim::withHeldAnswer(held, plcsim::shapeDelivery(c.fault, kRequest.data(), kAnswer));
        EXPECT_EQ(delivery.action, c.action) << c.name;
        // Stops here on a different number of pieces, as the loop reads both lists by the same
        // index.
        ASSERT_EQ(delivery.pieces.size(), c.pieces.size()) << c.name;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(hex(delivery.pieces[i].bytes), hex(c.pieces[i].first)) << c.name << ", piece " << i;
            EXPECT_EQ(delivery.pieces[i].pauseMs, c.pieces[i].second) << c.name << ", piece " << i;
        }
        // Shows that an answer sent is no longer held, and that one held back is kept complete.
        EXPECT_EQ(hex(held), hex(c.heldAfter)) << c.name;
    }
}

// take() is called once for each request with the number of its connection. It uses up the planned
// faults first, in the order they were added, and then falls back on the fault of the connection.
TEST(FaultPlan, NextFaultsComeInOrderBeforeTheConnectionFault)
{
    plcsim::FaultPlan plan;
    // Set before the planned faults, yet it must come after them: their precedence doesn't depend
    // on the order of the calls.
    plan.setForConnection(1, faultOf(FaultKind::Silent));
    plan.addNext(2, faultOf(FaultKind::WrongTid));
    plan.addNext(1, faultOf(FaultKind::Close));
    plan.addNext(0, faultOf(FaultKind::Reset)); // nothing to plan

    // The first entry counts for two requests, here one on connection 0 and one on connection 1,
    // although connection 1 has a fault of its own.
    EXPECT_EQ(plan.take(0).kind, FaultKind::WrongTid);
    EXPECT_EQ(plan.take(1).kind, FaultKind::WrongTid);
    // Connection 5 was never mentioned; a planned fault hits whichever connection asks next.
    EXPECT_EQ(plan.take(5).kind, FaultKind::Close);
    // The plan is used up. An entry with the count 0 that had been queued after all would come out
    // here as a reset.
    EXPECT_EQ(plan.take(0).kind, FaultKind::None);
    EXPECT_EQ(plan.take(1).kind, FaultKind::Silent);
    EXPECT_EQ(plan.take(1).kind, FaultKind::Silent) << "a connection fault lasts";

    // Setting the empty fault is how the fault of a single connection is taken back.
    plan.setForConnection(1, Fault{});
    EXPECT_EQ(plan.take(1).kind, FaultKind::None);
    plan.setForConnection(2, faultOf(FaultKind::Silent));
    plan.addNext(1, faultOf(FaultKind::Close));
    plan.clear();
    // Either kind left over would show: the planned one as a close, the connection's own as
    // silence.
    EXPECT_EQ(plan.take(2).kind, FaultKind::None);
}

// Holds what the parser should leave in each field, including the fields that the text doesn't
// mention, so a value written to the wrong place is noticed.
struct SyntaxCase {
    const char* text;
    FaultKind kind;
    int pauseMs;
    std::vector<std::size_t> splitAt;
    int extraBytes;
    std::size_t truncateTo;
    std::uint8_t code;
    bool refuse;
};

TEST(FaultSyntax, ParsesEveryFault)
{
    // The code stays at 2 where the text gives none, and the other numbers stay at 0. Refusal is a
    // flag of the option and not a kind of fault, so that row expects the kind None.
    const SyntaxCase cases[] = {
        {"silent", FaultKind::Silent, 0, {}, 0, 0, 2, false},
        {"delay:200", FaultKind::Delay, 200, {}, 0, 0, 2, false},
        {"lag:40", FaultKind::Lag, 40, {}, 0, 0, 2, false},
        {"split:5:10", FaultKind::Split, 10, {5}, 0, 0, 2, false},
        {"split:1,7,9:0", FaultKind::Split, 0, {1, 7, 9}, 0, 0, 2, false},
        {"wrongtid", FaultKind::WrongTid, 0, {}, 0, 0, 2, false},
        {"extra:3", FaultKind::ExtraBytes, 0, {}, 3, 0, 2, false},
        {"truncate:5", FaultKind::Truncate, 0, {}, 0, 5, 2, false},
        {"exception:4", FaultKind::Exception, 0, {}, 0, 0, 4, false},
        {"privateerror:2", FaultKind::PrivateError, 0, {}, 0, 0, 2, false},
        {"hold-until-next", FaultKind::HoldUntilNext, 0, {}, 0, 0, 2, false},
        {"close", FaultKind::Close, 0, {}, 0, 0, 2, false},
        {"reset", FaultKind::Reset, 0, {}, 0, 0, 2, false},
        {"refuse", FaultKind::None, 0, {}, 0, 0, 2, true},
    };
    for (const auto& c : cases) {
        // New for each text, so that no value from the row before can hide a field left unset.
        plcsim::FaultOption option;
        std::string error;
        ASSERT_TRUE(plcsim::parseFault(c.text, option, error)) << c.text << ": " << error;
        EXPECT_EQ(option.fault.kind, c.kind) << c.text;
        EXPECT_EQ(option.fault.pauseMs, c.pauseMs) << c.text;
        EXPECT_EQ(option.fault.splitAt, c.splitAt) << c.text;
        EXPECT_EQ(option.fault.extraBytes, c.extraBytes) << c.text;
        EXPECT_EQ(option.fault.truncateTo, c.truncateTo) << c.text;
        EXPECT_EQ(option.fault.exceptionCode, c.code) << c.text;
        EXPECT_EQ(option.refuse, c.refuse) << c.text;
    }
}

TEST(FaultSyntax, PrivateErrorTakesALength)
{
    // Length 0 stands for no length given. The smallest one accepted is 9, which is the 7 bytes of
    // header, the function code and the error code; the largest is 65535.
    const std::pair<const char*, std::size_t> cases[] = {
        {"privateerror:2", 0}, {"privateerror:2:9", 9}, {"privateerror:7:16", 16}, {"privateerror:7:65535", 65535}};
    for (const auto& [text, length] : cases) {
        plcsim::FaultOption option;
        std::string error;
        ASSERT_TRUE(plcsim::parseFault(text, option, error)) << text << ": " << error;
        EXPECT_EQ(option.fault.kind, FaultKind::PrivateError) << text;
        EXPECT_EQ(option.fault.errorLength, length) << text;
    }
}

TEST(FaultSyntax, RejectsWhatIsNotTheSyntax)
{
    // Among these are numbers just outside their range (a length of 8 or 65536, the code 256),
    // values missing after a colon, and values too many. Cuts must be above 0 and rising here,
    // although shapeDelivery() itself passes over a zero or repeated cut.
    const char* bad[] = {"",
                         "slow",
                         "silent:1",
                         "delay",
                         "delay:",
                         "delay:-5",
                         "delay:1x",
                         "delay:9999999",
                         "split:5",
                         "split:0:10",
                         "split:7,3:10",
                         "split:5,5:1",
                         "split:a:1",
                         "extra:-1",
                         "truncate",
                         "exception:256",
                         "exception:",
                         "privateerror:x",
                         "close:now",
                         "refuse:1",
                         "hold-until-next:1",
                         "hold",
                         "lag",
                         "lag:",
                         "lag:-1",
                         "lag:4x",
                         "lag:1:2",
                         "privateerror:2:8",
                         "privateerror:2:",
                         "privateerror:2:x",
                         "privateerror:2:65536",
                         "privateerror:2:11:1",
                         "exception:2:9"};
    for (const char* text : bad) {
        plcsim::FaultOption option;
        std::string error;
        EXPECT_FALSE(plcsim::parseFault(text, option, error)) << "'" << text << "'";
        // A refusal must also say why, since the caller has no other account of what was wrong
        // with the text.
        EXPECT_FALSE(error.empty()) << "'" << text << "'";
    }
}

} // namespace
