/*
 * Tests clTICKETNODE, which maps byte-string keys to single values or arrays, largely by running
 * tables of cases against fresh nodes. The Set helpers wrap SetParameter by type, StoredType asks
 * for a type without reading the value, and Describe turns the state of a key into a short text
 * that the cases compare. WalkRecorder does the same for a walk, one string per callback.
 * Throughout, POS_NONE addresses the key as a whole, POS_ADD appends, and numbers from 0 address
 * one element.
 */
#include "ticket/MathLib.h"
#include "ticket/TicketNode.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

namespace
{
const double INFINITE = std::numeric_limits<double>::infinity();

bool SetInt(clTICKETNODE& node, KEY key, int v, int pos = POS_NONE)
{
    // The value goes in by address, and v ends with this call, so the node has to copy it before
    // SetParameter returns.
    return node.SetParameter(key, PT_INT, &v, pos);
}
bool SetDouble(clTICKETNODE& node, KEY key, double v, int pos = POS_NONE)
{
    return node.SetParameter(key, PT_DOUBLE, &v, pos);
}
bool SetI64(clTICKETNODE& node, KEY key, TICKET_I64 v)
{
    return node.SetParameter(key, PT_I64, &v, POS_NONE);
}
bool SetU64(clTICKETNODE& node, KEY key, TICKET_U64 v)
{
    return node.SetParameter(key, PT_U64, &v, POS_NONE);
}
bool SetString(clTICKETNODE& node, KEY key, const char* s, int pos = POS_NONE)
{
    // Unlike the numbers, a string is passed as the pointer itself and not as the address of a
    // variable. A null pointer is accepted and stored as an empty string.
    return node.SetParameter(key, PT_STRING, s, pos);
}

int StoredType(const clTICKETNODE& node, KEY key, int pos = POS_NONE)
{
    // With PT_NULL the output receives the stored type as an int. The start value -1 is not a type
    // the node accepts, so it cannot be mistaken for one.
    int type = -1;
    node.GetParameter(key, PT_NULL, &type, pos);
    return type;
}

// Reads key "k" as T; an output that is not written stays 99.
template <typename T>
long double ReadNumber(const clTICKETNODE& node, PARAM_TYPE type, bool& ok)
{
    T v = 99;
    ok = node.GetParameter("k", type, &v, POS_NONE);
    // Where long double has a 64-bit mantissa it holds 64-bit integers exactly, so 2^53+1 and
    // UINT64_MAX compare without rounding. A double would merge 2^53+1 with 2^53.
    return v;
}

// "-" for an absent key, the number of a scalar, "[a,b]" for an array.
std::string Describe(const clTICKETNODE& node, KEY key)
{
    // PT_NULL with no output asks only whether the key exists.
    if (!node.GetParameter(key, PT_NULL, nullptr, POS_NONE))
        return "-";
    if (StoredType(node, key) != PT_ARRAY)
    {
        // Numbers print the same whatever type they are stored as, because they are all read as
        // double. Text would read as 0, so the cases using Describe store numbers.
        double d = 0;
        node.GetParameter(key, PT_DOUBLE, &d, POS_NONE);
        std::ostringstream out;
        out << d;
        return out.str();
    }
    size_t count = 0;
    // PT_ARRAY yields the number of elements, not the elements; those are then read one by one by
    // position.
    node.GetParameter(key, PT_ARRAY, &count, POS_NONE);
    std::ostringstream out;
    out << "[";
    for (size_t i = 0; i < count; ++i)
    {
        double d = 0;
        node.GetParameter(key, PT_DOUBLE, &d, static_cast<int>(i));
        out << (i ? "," : "") << d;
    }
    out << "]";
    return out.str();
}

// Records a walk as strings of the form key:type:value:position. The walk gets this object as its
// context pointer, so it must stay alive until the walk returns.
struct WalkRecorder
{
    std::vector<std::string> calls;
    // No walk here makes this many calls, so by default nothing stops it early.
    size_t stopAfter = SIZE_MAX;

    static bool Action(void* context, KEY key, PARAM_TYPE type, const void* value, int pos)
    {
        WalkRecorder& self = *static_cast<WalkRecorder*>(context);
        std::ostringstream out;
        // The type prints as its number: 2 is PT_INT, 3 PT_DOUBLE, 4 PT_STRING, 6 PT_ARRAY and 7
        // PT_I64 in the expected lists below.
        out << key << ":" << type << ":";
        // The null test has to come first, since shallow walks pass a type without a value and the
        // branches below dereference the pointer. A NaN is recognised by the address of
        // MathLib::NOT_A_DOUBLE_NUMBER, not by its value.
        if (value == nullptr)
            out << "-";
        else if (type == PT_INT)
            out << *static_cast<const int*>(value);
        else if (type == PT_DOUBLE)
            out << (value == &MathLib::NOT_A_DOUBLE_NUMBER ? "nan" : std::to_string(*static_cast<const double*>(value)));
        else if (type == PT_STRING)
            out << static_cast<const char*>(value);
        else if (type == PT_BINSTRING)
            out << static_cast<const BIN_STRING*>(value)->str();
        else if (type == PT_ARRAY)
            out << "n=" << *static_cast<const size_t*>(value);
        else if (type == PT_I64)
            out << *static_cast<const TICKET_I64*>(value);
        else
            out << "?";
        out << ":" << pos;
        self.calls.push_back(out.str());
        // Returning false ends the walk. The call is recorded before the test, so stopAfter = 1
        // leaves exactly one entry.
        return self.calls.size() < self.stopAfter;
    }
};
} // namespace

// A double holds integers exactly up to 2^53 = 9007199254740992. Up to there integers are stored
// as PT_DOUBLE; beyond it they keep a 64-bit integer type so that no digit is lost.
TEST(TicketNode, StoresIntegersAsDoublesWhileExact)
{
    struct Case
    {
        const char* name;
        std::function<bool(clTICKETNODE&)> set;
        int storedType;
    };
    int anything = 0;
    // For unsigned input the range picks the type: 2^53+1 still fits a signed 64-bit integer and
    // becomes PT_I64, while 2^63 does not and stays PT_U64. Null is a valid value for strings and
    // pointers.
    const Case cases[] = {
        {"int", [](clTICKETNODE& n) { return SetInt(n, "k", 7); }, PT_DOUBLE},
        {"u32", [](clTICKETNODE& n) { unsigned v = 4000000000u; return n.SetParameter("k", PT_U32, &v, POS_NONE); }, PT_DOUBLE},
        {"i64 2^53", [](clTICKETNODE& n) { return SetI64(n, "k", 9007199254740992LL); }, PT_DOUBLE},
        {"i64 2^53+1", [](clTICKETNODE& n) { return SetI64(n, "k", 9007199254740993LL); }, PT_I64},
        {"i64 -2^53-1", [](clTICKETNODE& n) { return SetI64(n, "k", -9007199254740993LL); }, PT_I64},
        {"u64 2^53", [](clTICKETNODE& n) { return SetU64(n, "k", 9007199254740992ULL); }, PT_DOUBLE},
        {"u64 2^53+1", [](clTICKETNODE& n) { return SetU64(n, "k", 9007199254740993ULL); }, PT_I64},
        {"u64 2^63", [](clTICKETNODE& n) { return SetU64(n, "k", 9223372036854775808ULL); }, PT_U64},
        {"double inf", [](clTICKETNODE& n) { return SetDouble(n, "k", INFINITE); }, PT_DOUBLE},
        {"string", [](clTICKETNODE& n) { return SetString(n, "k", "x"); }, PT_STRING},
        {"null string", [](clTICKETNODE& n) { return SetString(n, "k", nullptr); }, PT_STRING},
        {"binstring", [](clTICKETNODE& n) { BIN_STRING b("a\0b", 3); return n.SetParameter("k", PT_BINSTRING, &b, POS_NONE); }, PT_BINSTRING},
        {"pointer", [&](clTICKETNODE& n) { return n.SetParameter("k", PT_PVOID, &anything, POS_NONE); }, PT_PVOID},
        {"null pointer", [](clTICKETNODE& n) { return n.SetParameter("k", PT_PVOID, nullptr, POS_NONE); }, PT_PVOID},
    };
    for (const Case& c : cases)
    {
        // The cases share the key "k", so each needs a node of its own.
        clTICKETNODE node;
        EXPECT_TRUE(c.set(node)) << c.name;
        EXPECT_EQ(StoredType(node, "k"), c.storedType) << c.name;
    }

    clTICKETNODE node;
    // An infinity is accepted and stored as PT_DOUBLE, but it reads back as NaN.
    SetDouble(node, "inf", -INFINITE);
    double d = 0;
    node.GetParameter("inf", PT_DOUBLE, &d, POS_NONE);
    EXPECT_TRUE(std::isnan(d));

    node.SetParameter("p", PT_PVOID, &anything, POS_NONE);
    // A stored pointer is read into a void*, so the output argument is the address of that
    // pointer.
    void* p = nullptr;
    EXPECT_TRUE(node.GetParameter("p", PT_PVOID, &p, POS_NONE));
    EXPECT_EQ(p, &anything);

    SetString(node, "empty", nullptr);
    const char* s = nullptr;
    EXPECT_TRUE(node.GetParameter("empty", PT_STRING, &s, POS_NONE));
    EXPECT_STREQ(s, "");

    // A default BIN_STRING is stored as an empty byte string. The view starts with size 1, so the
    // 0 read back shows that it was overwritten.
    BIN_STRING invalid;
    EXPECT_TRUE(node.SetParameter("bin", PT_BINSTRING, &invalid, POS_NONE));
    BIN_STRING view("x", 1);
    EXPECT_TRUE(node.GetParameter("bin", PT_BINSTRING, &view, POS_NONE));
    EXPECT_EQ(view.size, 0u);
    // A null BIN_STRING pointer is refused, unlike a null PT_STRING or PT_PVOID.
    EXPECT_FALSE(node.SetParameter("bin", PT_BINSTRING, nullptr, POS_NONE));
}

TEST(TicketNode, ConvertsStoredValuesOnRead)
{
    // When a conversion fails, ok is false and expected is 0: the read clears its output, so the
    // 99 set by ReadNumber does not survive.
    struct Case
    {
        const char* name;
        std::function<bool(clTICKETNODE&)> set;
        PARAM_TYPE asked;
        bool ok;
        long double expected;
    };
    int anything = 0;
    // Each factory returns a setter that carries its own copy of the value, so the setters can run
    // later from the table.
    const auto d = [](double v) { return [v](clTICKETNODE& n) { return SetDouble(n, "k", v); }; };
    // Reads between the two 64-bit integer types wrap: -2^60 as u64 gives 2^64 - 2^60, and 2^63 as
    // i64 gives INT64_MIN. Narrower reads clamp instead, so 2^53+1 as int gives INT_MAX. As
    // double, 2^53+1 rounds to 2^53, and UINT64_MAX gives 2^64 - 2048, the largest double below
    // 2^64.
    const auto i64 = [](TICKET_I64 v) { return [v](clTICKETNODE& n) { return SetI64(n, "k", v); }; };
    const auto u64 = [](TICKET_U64 v) { return [v](clTICKETNODE& n) { return SetU64(n, "k", v); }; };
    const auto str = [](clTICKETNODE& n) { return SetString(n, "k", "12"); };
    // Stored doubles round half away from zero, 2.5 to 3 and -2.5 to -3, and clamp to the target's
    // range: 3e10 as int is INT_MAX, -1 as u32 is 0. The infinity cases read a NaN, which gives
    // INT_MIN for int but the largest value for the three other integer types.
    const Case cases[] = {
        {"2.5 int", d(2.5), PT_INT, true, 3},
        {"-2.5 int", d(-2.5), PT_INT, true, -3},
        {"3e10 int", d(3e10), PT_INT, true, INT_MAX},
        {"-1 u32", d(-1.0), PT_U32, true, 0},
        {"2.5 u32", d(2.5), PT_U32, true, 3},
        {"2.5 i64", d(2.5), PT_I64, true, 3},
        {"-2.5 u64", d(-2.5), PT_U64, true, 0},
        {"2.5 double", d(2.5), PT_DOUBLE, true, 2.5},
        {"nan int", d(INFINITE), PT_INT, true, INT_MIN},
        {"nan u32", d(INFINITE), PT_U32, true, UINT_MAX},
        {"nan i64", d(INFINITE), PT_I64, true, INT64_MAX},
        {"nan u64", d(INFINITE), PT_U64, true, UINT64_MAX},
        {"i64 as double", i64(9007199254740993LL), PT_DOUBLE, true, 9007199254740992.0},
        {"i64 as i64", i64(9007199254740993LL), PT_I64, true, 9007199254740993LL},
        {"i64 as int", i64(9007199254740993LL), PT_INT, true, INT_MAX},
        {"negative i64 as u64", i64(-(1LL << 60)), PT_U64, true, 18446744073709551616.0L - 1152921504606846976.0L},
        {"u64 2^63 as i64", u64(9223372036854775808ULL), PT_I64, true, INT64_MIN},
        {"u64 max as double", u64(UINT64_MAX), PT_DOUBLE, true, 18446744073709549568.0},
        {"u64 max as u64", u64(UINT64_MAX), PT_U64, true, UINT64_MAX},
        {"u64 max as u32", u64(UINT64_MAX), PT_U32, true, UINT_MAX},
        {"string as int", str, PT_INT, false, 0},
        {"string as double", str, PT_DOUBLE, false, 0},
        {"pointer as int", [&](clTICKETNODE& n) { return n.SetParameter("k", PT_PVOID, &anything, POS_NONE); }, PT_INT, false, 0},
        {"missing as u64", [](clTICKETNODE&) { return true; }, PT_U64, false, 0},
    };
    for (const Case& c : cases)
    {
        clTICKETNODE node;
        ASSERT_TRUE(c.set(node)) << c.name;
        bool ok = false;
        long double got = 0;
        // The output's C++ type is fixed at compile time while the asked type is data, so the
        // switch pairs them. A mismatched pair would make the node write a value of the wrong
        // width into v.
        switch (c.asked)
        {
        case PT_INT:
            got = ReadNumber<int>(node, PT_INT, ok);
            break;
        case PT_U32:
            got = ReadNumber<unsigned int>(node, PT_U32, ok);
            break;
        case PT_I64:
            got = ReadNumber<TICKET_I64>(node, PT_I64, ok);
            break;
        case PT_U64:
            got = ReadNumber<TICKET_U64>(node, PT_U64, ok);
            break;
        default:
            got = ReadNumber<double>(node, PT_DOUBLE, ok);
            break;
        }
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(TicketNode, ReadsTextOnlyAsTextAndRefusesBadRequests)
{
    clTICKETNODE node;
    SetString(node, "s", "abc");
    // The explicit length keeps the zero byte inside the value; as a C string it would end after
    // "z".
    BIN_STRING bin("z\0y", 3);
    node.SetParameter("b", PT_BINSTRING, &bin, POS_NONE);
    SetInt(node, "n", 1);

    BIN_STRING view;
    // Text may be read as bytes, but bytes are not given out as text, where a zero byte would cut
    // them short. The refused text read sets the pointer to null instead of leaving "old".
    EXPECT_TRUE(node.GetParameter("s", PT_BINSTRING, &view, POS_NONE));
    EXPECT_EQ(view.str(), "abc");
    EXPECT_TRUE(node.GetParameter("b", PT_BINSTRING, &view, POS_NONE));
    EXPECT_EQ(view.str(), std::string("z\0y", 3));
    const char* text = "old";
    EXPECT_FALSE(node.GetParameter("b", PT_STRING, &text, POS_NONE));
    EXPECT_EQ(text, nullptr);
    text = "old";
    EXPECT_FALSE(node.GetParameter("n", PT_STRING, &text, POS_NONE));
    EXPECT_EQ(text, nullptr);

    // Refused for their arguments: the output stays as it was.
    int out = 42;
    EXPECT_FALSE(node.GetParameter(nullptr, PT_INT, &out, POS_NONE));
    // 10 and -1 lie outside the accepted types, so the request is turned down before the output is
    // touched. A failed conversion differs: it clears the output.
    EXPECT_FALSE(node.GetParameter("n", static_cast<PARAM_TYPE>(10), &out, POS_NONE));
    EXPECT_FALSE(node.GetParameter("n", static_cast<PARAM_TYPE>(-1), &out, POS_NONE));
    size_t count = 42;
    // An element count belongs to the whole key, so PT_ARRAY with a position is refused.
    EXPECT_FALSE(node.GetParameter("n", PT_ARRAY, &count, 0));
    EXPECT_EQ(out, 42);
    EXPECT_EQ(count, 42u);
    EXPECT_FALSE(node.SetParameter("n", static_cast<PARAM_TYPE>(10), &out, POS_NONE));
    // An array cannot be stored in one call; it grows through sets with a position or POS_ADD.
    EXPECT_FALSE(node.SetParameter("n", PT_ARRAY, &out, POS_NONE));
    EXPECT_FALSE(node.SetParameter(nullptr, PT_INT, &out, POS_NONE));
    EXPECT_FALSE(node.SetParameter("n", PT_INT, nullptr, POS_NONE));
    // PT_NULL deletes, and then the value must be null. With a value the call is refused, and "n"
    // keeps its 1 as the next check shows.
    EXPECT_FALSE(node.SetParameter("n", PT_NULL, &out, POS_NONE));
    EXPECT_EQ(Describe(node, "n"), "1");

    // Keys compare as whole byte strings.
    SetInt(node, "Log/Level", 1);
    SetInt(node, "Log//Level", 2);
    SetInt(node, "log/level", 3);
    EXPECT_EQ(Describe(node, "Log/Level"), "1");
    EXPECT_EQ(Describe(node, "Log//Level"), "2");
    EXPECT_EQ(Describe(node, "log/level"), "3");
    // An empty key is an ordinary key for a single set, though it ends a multi-set table.
    EXPECT_TRUE(SetInt(node, "", 4));
    EXPECT_EQ(Describe(node, ""), "4");
}

TEST(TicketNode, PositionedSetAppendAndDelete)
{
    enum START
    {
        ABSENT,
        SCALAR,
        ARRAY,
        // An array holding one value is kept apart from a scalar: it prints as "[1]", and deleting
        // its element leaves "[]" instead of removing the key.
        ONE_ELEMENT
    };
    enum OP
    {
        SET,
        DEL
    };
    struct Case
    {
        START start;
        OP op;
        int pos;
        bool ok;
        const char* after;
    };
    // A set at a position equal to the count appends, and one beyond it fails: with [1,2,3],
    // position 3 gives [1,2,3,9] and 4 changes nothing. A scalar counts as one element, so
    // position 1 turns 1 into [1,9]. On an absent key POS_ADD makes a scalar, but position 0 makes
    // an array.
    const Case cases[] = {
        {ABSENT, SET, POS_NONE, true, "9"},
        {ABSENT, SET, POS_ADD, true, "9"},
        {ABSENT, SET, 0, true, "[9]"},
        {ABSENT, SET, 1, false, "-"}, // a failed set leaves no empty array behind
        {ABSENT, SET, 5, false, "-"},
        {ABSENT, SET, -3, false, "-"},
        {ABSENT, DEL, POS_NONE, false, "-"},
        {ABSENT, DEL, 0, false, "-"},
        {SCALAR, SET, POS_NONE, true, "9"},
        {SCALAR, SET, POS_ADD, true, "[1,9]"},
        {SCALAR, SET, 0, true, "[9]"},
        {SCALAR, SET, 1, true, "[1,9]"},
        {SCALAR, SET, 2, false, "1"}, // the scalar stays readable as a scalar
        {SCALAR, DEL, POS_NONE, true, "-"},
        {SCALAR, DEL, 0, true, "-"},
        {SCALAR, DEL, 1, false, "1"},
        {SCALAR, DEL, POS_ADD, false, "1"},
        {ARRAY, SET, POS_NONE, true, "9"},
        {ARRAY, SET, POS_ADD, true, "[1,2,3,9]"},
        {ARRAY, SET, 1, true, "[1,9,3]"},
        {ARRAY, SET, 3, true, "[1,2,3,9]"},
        {ARRAY, SET, 4, false, "[1,2,3]"},
        {ARRAY, DEL, POS_NONE, true, "-"},
        {ARRAY, DEL, 1, true, "[1,3]"},
        {ARRAY, DEL, 3, false, "[1,2,3]"},
        {ARRAY, DEL, -5, false, "[1,2,3]"},
        {ONE_ELEMENT, DEL, 0, true, "[]"},
    };
    for (const Case& c : cases)
    {
        clTICKETNODE node;
        if (c.start == SCALAR)
            SetInt(node, "k", 1);
        // The first POS_ADD finds no key and stores the scalar 1; the second turns it into an
        // array.
        if (c.start == ARRAY)
            for (int v : {1, 2, 3})
                SetInt(node, "k", v, POS_ADD);
        // Position 0 on an absent key makes an array at once, which POS_ADD would not.
        if (c.start == ONE_ELEMENT)
            SetInt(node, "k", 1, 0);
        const bool ok = c.op == SET ? SetInt(node, "k", 9, c.pos) : node.SetParameter("k", PT_NULL, nullptr, c.pos);
        EXPECT_EQ(ok, c.ok) << c.start << "/" << c.op << "/" << c.pos;
        // The state is compared for failures too, because a refused set or delete must leave the
        // key as it was.
        EXPECT_EQ(Describe(node, "k"), c.after) << c.start << "/" << c.op << "/" << c.pos;
    }
}

TEST(TicketNode, ArraysAreReadByPositionAndNotAsValues)
{
    clTICKETNODE node;
    int anything = 0;
    // The elements of one array may differ in type: here a number, a text and a pointer.
    SetInt(node, "a", 10, POS_ADD);
    SetString(node, "a", "text", POS_ADD);
    node.SetParameter("a", PT_PVOID, &anything, POS_ADD);

    int v = 5;
    // An array has no value as a whole, so the read fails and sets v to 0.
    EXPECT_FALSE(node.GetParameter("a", PT_INT, &v, POS_NONE));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(node.GetParameter("a", PT_INT, &v, 0));
    EXPECT_EQ(v, 10);
    EXPECT_EQ(StoredType(node, "a", 1), PT_STRING);
    EXPECT_EQ(StoredType(node, "a", 2), PT_PVOID);
    void* p = &v;
    // A pointer inside an array shows its type but cannot be read by position. The output keeps
    // its old value here, unlike after the failed int read above.
    EXPECT_FALSE(node.GetParameter("a", PT_PVOID, &p, 2));
    EXPECT_EQ(p, &v);
    EXPECT_TRUE(node.GetParameter("a", PT_NULL, nullptr, 2));
    EXPECT_FALSE(node.GetParameter("a", PT_NULL, nullptr, 3));
    // POS_ADD names no existing element, so it has no meaning for a read.
    EXPECT_FALSE(node.GetParameter("a", PT_INT, &v, POS_ADD));

    // A scalar is an array of one element at position 0.
    SetInt(node, "s", 4);
    size_t count = 0;
    EXPECT_TRUE(node.GetParameter("s", PT_ARRAY, &count, POS_NONE));
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(node.GetParameter("s", PT_INT, &v, 0));
    EXPECT_EQ(v, 4);
    // A missing key fails and also sets the count to 0, so the 1 from the read before does not
    // linger.
    EXPECT_FALSE(node.GetParameter("missing", PT_ARRAY, &count, POS_NONE));
    EXPECT_EQ(count, 0u);
}

TEST(TicketNode, WalkReportsByDepth)
{
    clTICKETNODE node;
    SetInt(node, "a", 7);
    SetDouble(node, "b", 1.5, POS_ADD);
    SetString(node, "b", "s", POS_ADD);
    SetString(node, "c", "text");
    SetI64(node, "d", 9007199254740993LL);
    SetDouble(node, "e", INFINITE);
    SetInt(node, "f", 1, 0);
    // Deleting the only element leaves "f" as an empty array, which the depths below treat in
    // different ways.
    node.SetParameter("f", PT_NULL, nullptr, 0);

    struct Case
    {
        int depth;
        std::vector<std::string> calls;
    };
    // Depth 0 gives bare keys and depth 1 adds stored types, so "a" is a double there. Depth 2
    // adds values and element counts, and reports the whole number 7 as PT_INT. Depth 5 lists
    // array elements by type and position, and depth 10 adds their values. An empty array has no
    // elements to list, so "f" is missing from the last two.
    const Case cases[] = {
        {0, {"a:0:-:-1", "b:0:-:-1", "c:0:-:-1", "d:0:-:-1", "e:0:-:-1", "f:0:-:-1"}},
        {1, {"a:3:-:-1", "b:6:-:-1", "c:4:-:-1", "d:7:-:-1", "e:3:-:-1", "f:6:-:-1"}},
        {2, {"a:2:7:-1", "b:6:n=2:-1", "c:4:text:-1", "d:7:9007199254740993:-1", "e:3:nan:-1", "f:6:n=0:-1"}},
        {5, {"a:2:7:-1", "b:3:-:0", "b:4:-:1", "c:4:text:-1", "d:7:9007199254740993:-1", "e:3:nan:-1"}},
        {10, {"a:2:7:-1", "b:3:1.500000:0", "b:4:s:1", "c:4:text:-1", "d:7:9007199254740993:-1", "e:3:nan:-1"}},
    };
    for (const Case& c : cases)
    {
        WalkRecorder recorder;
        EXPECT_TRUE(node.WalkParameter(&WalkRecorder::Action, &recorder, "ignored", c.depth));
        EXPECT_EQ(recorder.calls, c.calls) << "depth " << c.depth;
    }

    WalkRecorder stopping;
    stopping.stopAfter = 1;
    // A walk that its callback stops still returns true; false is the answer to a null callback.
    EXPECT_TRUE(node.WalkParameter(&WalkRecorder::Action, &stopping, nullptr, DEPTH_MAX));
    EXPECT_EQ(stopping.calls.size(), 1u);
    EXPECT_FALSE(node.WalkParameter(nullptr, &stopping, nullptr, DEPTH_MAX));
}

TEST(TicketNode, CountsValuesAndRunsMultiTablesInOrder)
{
    clTICKETNODE node;
    EXPECT_EQ(node.Size(), 0u);
    EXPECT_FALSE(node.NonEmpty());
    SetInt(node, "empty", 1, 0);
    node.SetParameter("empty", PT_NULL, nullptr, 0);
    // A key with an empty array exists but holds no value, so the node does not count as
    // non-empty.
    EXPECT_FALSE(node.NonEmpty());
    EXPECT_TRUE(node.Exists("empty"));

    SetInt(node, "x", 1);
    SetString(node, "y", "y");
    for (int v : {1, 2, 3})
        SetInt(node, "z", v, POS_ADD);
    // Size counts values, not keys: 0 for "empty", 1 each for "x" and "y", and 3 for "z".
    EXPECT_EQ(node.Size(), 5u);
    EXPECT_TRUE(node.NonEmpty());

    int one = 1;
    int two = 2;
    // The rows point at their values, so one and two must live through the call. The checked flags
    // start as the opposite of the expected results, which shows that the run wrote them.
    SETMULTIPAR sets[] = {
        {"m", PT_INT, &one, POS_NONE, false},
        {"m", PT_INT, &two, 1, false}, // sees the row before it
        {"m", PT_INT, &two, 7, true},
        {"", PT_INT, &one, POS_NONE, true},
        {"after", PT_INT, &one, POS_NONE, false},
        {MULTIPAR_END, PT_NULL, nullptr, 0, false},
    };
    // The call returns true although the row at position 7 fails; only the row's own flag tells.
    // The row with the empty key ends the run, so "after" is not stored.
    EXPECT_TRUE(node.SetMultiParameter(sets));
    EXPECT_TRUE(sets[0].result);
    EXPECT_TRUE(sets[1].result);
    EXPECT_FALSE(sets[2].result);
    EXPECT_EQ(Describe(node, "m"), "[1,2]");
    EXPECT_FALSE(node.Exists("after"));
    EXPECT_FALSE(node.SetMultiParameter(nullptr));

    int first = 0;
    int missing = 5;
    GETMULTIPAR gets[] = {
        {"m", PT_INT, &first, 0, false},
        {"nope", PT_INT, &missing, POS_NONE, true},
        {MULTIPAR_END, PT_NULL, nullptr, 0, true},
    };
    // Reads work the same way: the missing key clears its own flag and sets its output to 0
    // without failing the call.
    EXPECT_TRUE(node.GetMultiParameter(gets));
    EXPECT_TRUE(gets[0].result);
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(gets[1].result);
    EXPECT_EQ(missing, 0);
    EXPECT_FALSE(node.GetMultiParameter(nullptr));

    EXPECT_TRUE(node.Clear());
    EXPECT_EQ(node.Size(), 0u);
}

TEST(TicketNode, EntriesCopyDeeplyAndSwapCheaply)
{
    clTICKETNODE::clENTRY array = clTICKETNODE::clENTRY::EmptyVector();
    array.Elements().push_back(clTICKETNODE::clENTRY::String("one"));
    clTICKETNODE::clENTRY copy(array);
    // The change goes through the copy's nested element. If both arrays shared it, the original
    // would read "changed" too.
    copy.Elements()[0].Text() = "changed";
    EXPECT_EQ(array.Elements()[0].Text(), "one");

    const clTICKETNODE::clENTRY& self = copy;
    // Self-assignment must keep the elements: releasing the old ones before copying would leave
    // nothing to copy.
    copy = self;
    EXPECT_EQ(copy.Elements()[0].Text(), "changed");

    clTICKETNODE::clENTRY number = clTICKETNODE::clENTRY::Double(2.0);
    // The swap exchanges type and content together, so number takes over the array and copy
    // becomes the double 2.0.
    number.swap(copy);
    EXPECT_EQ(number.type, clTICKETNODE::ET_VECTOR);
    EXPECT_EQ(copy.dval, 2.0);

    clTICKETNODE::clENTRY unknown;
    unknown.type = static_cast<clTICKETNODE::ENTRY_TYPE>(42);
    // Copying an entry whose type is none of the known ones gives a null entry, so no content is
    // read under a wrong type.
    clTICKETNODE::clENTRY fromUnknown(unknown);
    EXPECT_EQ(fromUnknown.type, clTICKETNODE::ET_NULL);
    // The known type is put back before the entry is destroyed, so its destructor does not meet
    // the value 42.
    unknown.type = clTICKETNODE::ET_NULL;
}
