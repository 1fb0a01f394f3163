#include "json/json_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace lirova {
namespace {

JsonDocument parsed(const Text& text) {
  JsonDocument doc;
  EXPECT_TRUE(doc.parse(text)) << text;
  return doc;
}

const Text kAnswer =
    R"({"code":200,"data":[{"title":"A","author":"B","url":"http://x/1.mp3","empty":null,"ok":true}]})";

// ---------------------------------------------------------------- parsing

TEST(JsonParse, ResultAndRoot) {
  struct Case {
    Text text;
    bool ok;
    Text json;  // to_json afterwards
  };
  const Case cases[] = {
      {"", false, "null"},
      {"null", false, "null"},
      {"{", false, "null"},
      {" \t\r\n", false, "null"},
      {"[1,]", false, "null"},
      {"{\"a\":1,}", false, "null"},
      {"{} []", false, "null"},
      {"'a'", false, "null"},
      {"[01]", false, "null"},
      {"[1e999]", false, "null"},                 // beyond the range of a double
      {"[\"\\ud800\"]", false, "null"},           // lone surrogate
      {"[\"a\nb\"]", false, "null"},              // raw control character in a string
      {Text("[1]\0garbage", 11), false, "null"},  // a NUL byte ends nothing
      {Text("[\"\xD6\xD0\"]\0x", 8), false, "null"},
      {Text("[1]\0", 4), false, "null"},
      {" {\"a\" : [ 1 , 2 ] } ", true, "{\"a\":[1,2]}"},
      {"\"text\"", true, "\"text\""},
      {"false", true, "false"},
      {"0", true, "0"},
      {"[]", true, "[]"},
  };
  for (const Case& c : cases) {
    JsonDocument doc;
    EXPECT_EQ(doc.parse(c.text), c.ok) << c.text;
    EXPECT_EQ(doc.to_json(), c.json) << c.text;
    if (!c.ok) {
      EXPECT_EQ(doc.type_of(), JsonDocument::kTypeNull) << c.text;
    }
  }
}

TEST(JsonParse, FailureDropsPreviousContent) {
  JsonDocument doc = parsed("[1,2,3]");
  EXPECT_FALSE(doc.parse("[1,2"));
  EXPECT_EQ(doc.to_json(), "null");
  EXPECT_EQ(doc.length(), 0);
}

TEST(JsonParse, SearchAnswer) {
  const JsonDocument doc = parsed(kAnswer);
  EXPECT_EQ(doc.length("data"), 1);
  EXPECT_EQ(doc.get_value("data[0].title"), "A");
  EXPECT_EQ(doc.get_value("data[0].title", true), "\"A\"");
  EXPECT_EQ(doc.get_json("data[0].url"), "\"http://x/1.mp3\"");
  EXPECT_EQ(doc.get_value("data[0].missing"), "");
  EXPECT_EQ(doc.get_value("data[5].title"), "");
  EXPECT_EQ(doc.get_json("data[5].title"), "");
  EXPECT_EQ(doc.length("nothing"), 0);
  EXPECT_FALSE(doc.has_property("data[0].empty"));
  EXPECT_TRUE(doc.has_property("data[0].title"));
  EXPECT_EQ(doc.type_of("data[0].ok"), JsonDocument::kTypeBoolean);
}

TEST(JsonParse, MemberOrderAndRepeatedNames) {
  // A repeated name keeps the later value in the earlier position.
  JsonDocument doc = parsed(R"({"z":1,"a":2,"m":3,"a":4})");
  EXPECT_EQ(doc.to_json(), R"({"z":1,"a":4,"m":3})");
  doc.set_property("z", "x");
  doc.set_property("b", "y");
  doc.append("w", "k");
  EXPECT_EQ(doc.to_json(), R"({"z":"x","a":4,"m":3,"b":"y","k":["w"]})");
  std::vector<Text> names;
  EXPECT_EQ(doc.keys(names), 5);
  EXPECT_EQ(names, (std::vector<Text>{"z", "a", "m", "b", "k"}));
}

// Brackets are counted outside strings only, so deep text inside a string is fine.
TEST(JsonParse, NestingIsBounded) {
  const int max = JsonDocument::kMaxDepth;
  JsonDocument doc;
  EXPECT_FALSE(doc.parse(Text(100000, '[')));
  EXPECT_FALSE(doc.parse(Text(100000, '[') + Text(100000, ']')));
  EXPECT_FALSE(doc.parse(Text(max + 1, '[') + Text(max + 1, ']')));
  EXPECT_FALSE(doc.parse(Text(100000, '{')));

  const Text deepest = Text(max, '[') + Text(max, ']');
  ASSERT_TRUE(doc.parse(deepest));
  EXPECT_EQ(doc.to_json(), deepest);
  EXPECT_EQ(doc.get_document("").to_json(), deepest);

  // The string ends in an escaped backslash: the brackets after it count.
  EXPECT_FALSE(doc.parse("[\"a\\\\\"," + Text(max + 1, '[') + Text(max + 2, ']')));

  const Text brackets_in_string = "[\"" + Text(100000, '[') + "\\\"{{\"]";
  ASSERT_TRUE(doc.parse(brackets_in_string));
  EXPECT_EQ(doc.length("[0]"), 100000 + 3);
}

TEST(JsonAssign, NestingIsBounded) {
  const int max = JsonDocument::kMaxDepth;
  const Text deep_value = Text(max - 1, '[') + Text(max - 1, ']');
  JsonDocument doc;
  // Root object plus the value: exactly the maximum.
  doc.set_property_json("a", deep_value);
  EXPECT_EQ(doc.type_of("a"), JsonDocument::kTypeArray);
  // One level further down would pass it.
  doc.set_property_json("b", "{}");
  doc.set_property_json("b.c", deep_value);
  EXPECT_EQ(doc.get_json("b"), "{}");
  doc.append(deep_value, "b.d", true);
  EXPECT_EQ(doc.get_json("b"), "{}");
  doc.append(deep_value, "", true);
  EXPECT_EQ(doc.type_of(), JsonDocument::kTypeArray);
  EXPECT_EQ(doc.length(), 1);
}

// ---------------------------------------------------------------- writing

TEST(JsonWrite, NumbersShortestRoundTrip) {
  struct Case {
    Text in;
    Text out;
  };
  const Case cases[] = {
      {"1", "1"},
      {"1.0", "1"},
      {"200", "200"},
      {"-7", "-7"},
      {"-0.0", "0"},
      {"0.1", "0.1"},
      {"1e300", "1e+300"},
      {"1E-7", "1e-07"},
      {"2.5e0", "2.5"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"9007199254740993", "9007199254740992"},  // held as a double
      {"18446744073709551615", "18446744073709551616"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
  };
  for (const Case& c : cases) {
    const JsonDocument doc = parsed("[" + c.in + "]");
    EXPECT_EQ(doc.to_json(), "[" + c.out + "]") << c.in;
  }
}

TEST(JsonWrite, StringEscapes) {
  struct Case {
    Text json_in;
    Text json_out;
  };
  const Case cases[] = {
      {R"("a\"b\\c")", R"("a\"b\\c")"},       {R"("\/")", R"("/")"},
      {R"("\b\t\n\f\r")", R"("\b\t\n\f\r")"}, {R"("\u0001\u001F\u000b")", R"("\u0001\u001f\u000b")"},
      {R"("\u007f ~")", "\"\x7f ~\""},        {R"("\u0041")", R"("A")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parsed(c.json_in).to_json(), c.json_out) << c.json_in;
  }
  // A string value is taken as it is and escaped when written.
  JsonDocument doc;
  doc.set_property("s", "q\"\\\n\x1f");
  EXPECT_EQ(doc.to_json(), R"({"s":"q\"\\\n\u001f"})");
  EXPECT_EQ(doc.get_value("s"), "q\"\\\n\x1f");
}

// ---------------------------------------------------------------- text boundary

TEST(JsonGbk, EscapedChineseComesBackAsGbk) {
  const JsonDocument doc = parsed(R"({"data":[{"title":"\u4e2d\u6587","author":"\u6b4c"}]})");
  EXPECT_EQ(doc.get_value("data[0].title"), "\xD6\xD0\xCE\xC4");  // 中文
  EXPECT_EQ(doc.get_value("data[0].author"), "\xB8\xE8");         // 歌
  EXPECT_EQ(doc.get_json("data[0].title"), "\"\xD6\xD0\xCE\xC4\"");
  EXPECT_EQ(doc.length("data[0].title"), 2);
}

TEST(JsonGbk, SurrogatePairs) {
  JsonDocument doc = parsed(R"(["\ud83c\udfb5x"])");  // U+1F3B5, then x
  EXPECT_EQ(doc.length("[0]"), 3);                    // two UTF-16 units for the note
  EXPECT_EQ(doc.get_value("[0]"), gbk("🎵x"));
  EXPECT_FALSE(doc.parse(R"(["\udfb5\ud83c"])"));  // reversed pair
  EXPECT_FALSE(doc.parse(R"(["\ud83cx"])"));       // high half alone
}

TEST(JsonGbk, CharactersBeyondGbkSurvive) {
  const JsonDocument doc = parsed(R"({"\ud83c\udfb5":1,"\ud83c\udfb6":2,"s":"\u4e2d\ud83c\udfb5"})");
  EXPECT_EQ(doc.to_json(), gbk(R"({"🎵":1,"🎶":2,"s":"中🎵"})"));
  EXPECT_EQ(doc.get_value("s"), gbk("中🎵"));
  EXPECT_EQ(doc.get_value(gbk("🎶")), "2");
  const JsonDocument reread = parsed(doc.to_json());
  EXPECT_EQ(reread.length(), 3);
  EXPECT_EQ(reread.to_json(), doc.to_json());

  // Default-ignorable characters are kept: two names, and nothing dropped.
  const JsonDocument joiner = parsed(R"({"a":1,"a\u2060":2,"v":"a\u2060b\u00ad\ufeff"})");
  std::vector<Text> names;
  EXPECT_EQ(joiner.keys(names), 3);
  EXPECT_EQ(names, (std::vector<Text>{"a", gbk("a\u2060"), "v"}));
  EXPECT_EQ(joiner.get_value(gbk("a\u2060")), "2");
  EXPECT_EQ(joiner.get_value("v"), gbk("a\u2060b\u00ad\ufeff"));
  EXPECT_EQ(parsed(joiner.to_json()).to_json(), joiner.to_json());
}

TEST(JsonGbk, NamesAndValuesInGbk) {
  // 乕 is 81 5B and 乗 81 5C in GBK: trail bytes that look like "[" and "\".
  const Text bracketish = gbk("乕");
  const Text backslashish = gbk("乗");
  JsonDocument doc;
  doc.set_property(bracketish, backslashish);
  doc.set_property(gbk("歌名"), gbk("中文"));
  EXPECT_EQ(doc.get_value(bracketish), backslashish);
  EXPECT_EQ(doc.get_value(gbk("歌名")), gbk("中文"));
  EXPECT_EQ(doc.length(gbk("歌名")), 2);
  EXPECT_EQ(doc.to_json(), gbk(R"({"乕":"乗","歌名":"中文"})"));

  const JsonDocument reread = parsed(doc.to_json());
  EXPECT_EQ(reread.get_value(bracketish), backslashish);
  std::vector<Text> names;
  reread.keys(names);
  EXPECT_EQ(names, (std::vector<Text>{bracketish, gbk("歌名")}));
}

// ---------------------------------------------------------------- reads

TEST(JsonRead, PlainTextOfEachKind) {
  const JsonDocument doc =
      parsed(R"({"s":"x y","n":2.5,"i":200,"t":true,"f":false,"z":null,"o":{"a":[1,"b"]},"e":[]})");
  struct Case {
    Text path;
    Text plain;
    Text json;
  };
  const Case cases[] = {
      {"s", "x y", "\"x y\""},
      {"n", "2.5", "2.5"},
      {"i", "200", "200"},
      {"t", "true", "true"},
      {"f", "false", "false"},
      {"z", "", "null"},
      {"o", R"({"a":[1,"b"]})", R"({"a":[1,"b"]})"},
      {"o.a", R"([1,"b"])", R"([1,"b"])"},
      {"e", "[]", "[]"},
      {"missing", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doc.get_value(c.path), c.plain) << c.path;
    EXPECT_EQ(doc.get_value(c.path, true), c.json) << c.path;
    EXPECT_EQ(doc.get_json(c.path), c.json) << c.path;
  }
}

TEST(JsonRead, NumberLengthAndType) {
  const JsonDocument doc =
      parsed(R"({"s":"ab","c":"\u4e2d","n":-2.5,"i":7,"t":true,"z":null,"o":{"a":1,"b":2},"a":[1,2,3],"q":"12"})");
  struct Case {
    Text path;
    double number;
    std::int32_t length;
    int type;
  };
  const Case cases[] = {
      {"s", 0, 2, JsonDocument::kTypeString},     {"c", 0, 1, JsonDocument::kTypeString},
      {"q", 0, 2, JsonDocument::kTypeString},     {"n", -2.5, 0, JsonDocument::kTypeNumber},
      {"i", 7, 0, JsonDocument::kTypeNumber},     {"t", 0, 0, JsonDocument::kTypeBoolean},
      {"z", 0, 0, JsonDocument::kTypeNull},       {"o", 0, 2, JsonDocument::kTypeObject},
      {"a", 0, 3, JsonDocument::kTypeArray},      {"a[1]", 2, 0, JsonDocument::kTypeNumber},
      {"missing", 0, 0, JsonDocument::kTypeNull}, {"", 0, 9, JsonDocument::kTypeObject},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doc.get_number(c.path), c.number) << c.path;
    EXPECT_EQ(doc.length(c.path), c.length) << c.path;
    EXPECT_EQ(doc.type_of(c.path), c.type) << c.path;
    EXPECT_EQ(doc.has_property(c.path), c.type != JsonDocument::kTypeNull) << c.path;
  }
}

TEST(JsonRead, IndexSegments) {
  const JsonDocument array_root = parsed(R"([{"t":"a"},[10,20],"s"])");
  EXPECT_EQ(array_root.get_value("[0].t"), "a");
  EXPECT_EQ(array_root.get_value("[1][1]"), "20");
  EXPECT_EQ(array_root.get_value("[001][0]"), "10");
  EXPECT_EQ(array_root.get_value("[3]"), "");
  EXPECT_EQ(array_root.get_value("[99999999999999999999999]"), "");
  EXPECT_EQ(array_root.get_value("t"), "");  // a name never selects from an array
  // An index selects an object member named by its digits.
  const JsonDocument object_root = parsed(R"({"3":"three","7":{"0":"zero"},"99999999999999999999999":1})");
  EXPECT_EQ(object_root.get_value("[3]"), "three");
  EXPECT_EQ(object_root.get_value("7[0]"), "zero");
  EXPECT_EQ(object_root.get_value("[03]"), "three");
  EXPECT_EQ(object_root.get_value("[99999999999999999999999]"), "1");
}

TEST(JsonRead, Keys) {
  const JsonDocument doc = parsed(R"({"a":["x","y"],"o":{"k":1,"j":2},"s":"str","e":{}})");
  struct Case {
    Text path;
    std::vector<Text> names;
  };
  const Case cases[] = {
      {"a", {"0", "1"}}, {"o", {"k", "j"}}, {"s", {}}, {"e", {}}, {"missing", {}}, {"", {"a", "o", "s", "e"}},
  };
  for (const Case& c : cases) {
    std::vector<Text> names{"stale"};
    EXPECT_EQ(doc.keys(names, c.path), static_cast<std::int32_t>(c.names.size())) << c.path;
    EXPECT_EQ(names, c.names) << c.path;
  }
}

TEST(JsonRead, ElementReads) {
  const JsonDocument doc = parsed(R"({"data":[{"t":"a"},{"t":"b"}],"3":"x"})");
  EXPECT_EQ(doc.get_element_value(1, "data"), R"({"t":"b"})");
  EXPECT_EQ(doc.get_element_value(1, "data", true), R"({"t":"b"})");
  EXPECT_EQ(doc.get_element_value(2, "data"), "");
  EXPECT_EQ(doc.get_element_value(-1, "data"), "");
  EXPECT_EQ(doc.get_element_value(3), "x");  // empty path: the index segment alone
  EXPECT_EQ(doc.get_element_document(0, "data").get_value("t"), "a");
  EXPECT_EQ(doc.get_element_document(-1, "data").type_of(), JsonDocument::kTypeNull);
  EXPECT_EQ(doc.get_element_document(0, "data[").type_of(), JsonDocument::kTypeNull);
}

TEST(JsonRead, MemberValuesReadAsGetValueDoesForEachElement) {
  const JsonDocument doc = parsed(
      R"({"data":[{"t":"a","n":2},{"u":1},7,{"t":"\u6674\u5929","n":true},{"t":{"x":[1]}},{"t":null}],"o":{"t":"z"}})");
  const std::vector<Text> values = doc.member_values("data", "t");
  ASSERT_EQ(values.size(), 6u);
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(values[i], doc.get_value("data[" + std::to_string(i) + "].t")) << i;
  EXPECT_EQ(values[3], "\xC7\xE7\xCC\xEC");  // 晴天 in GBK
  EXPECT_EQ(doc.member_values("data", "n"), (std::vector<Text>{"2", "", "", "true", "", ""}));
  EXPECT_TRUE(doc.member_values("o", "t").empty());
  EXPECT_TRUE(doc.member_values("missing", "t").empty());
  EXPECT_TRUE(doc.member_values("data[", "t").empty());
}

// ---------------------------------------------------------------- paths

TEST(JsonPath, MalformedSelectsAndChangesNothing) {
  const Text original = R"({"a":{"b":1},"l":[1]})";
  const Text paths[] = {"a[", "a[]", "a[x]", "a[-1]", "a..b", ".a", "a.", "a[1]b", "[", "l[0", "l[0]]", "a.b."};
  for (const Text& path : paths) {
    JsonDocument doc = parsed(original);
    EXPECT_EQ(doc.get_value(path), "") << path;
    EXPECT_EQ(doc.type_of(path), JsonDocument::kTypeNull) << path;
    EXPECT_EQ(doc.length(path), 0) << path;
    EXPECT_EQ(doc.get_document(path).type_of(), JsonDocument::kTypeNull) << path;
    doc.set_property(path, "v");
    doc.set_number(path, 1);
    doc.append("v", path);
    EXPECT_EQ(doc.to_json(), original) << path;
  }
}

TEST(JsonPath, NameMayHoldClosingBracket) {
  JsonDocument doc;
  doc.set_property("a]b", "v");
  EXPECT_EQ(doc.to_json(), R"({"a]b":"v"})");
  EXPECT_EQ(doc.get_value("a]b"), "v");
}

// ---------------------------------------------------------------- changes

TEST(JsonAssign, PathRules) {
  struct Case {
    Text start;
    Text path;
    Text after;
  };
  const Case cases[] = {
      {R"({})", "a", R"({"a":"v"})"},
      {R"({"a":1,"b":2})", "a", R"({"a":"v","b":2})"},
      {R"({"a":{}})", "a.b", R"({"a":{"b":"v"}})"},
      {R"({"a":{}})", "a[2]", R"({"a":{"2":"v"}})"},
      {R"({"a":[1,2]})", "a[0]", R"({"a":["v",2]})"},
      {R"({"a":[1]})", "a[3]", R"({"a":[1,null,null,"v"]})"},
      {R"({"a":[1]})", "a.x", R"({"a":[1]})"},  // name on an array
      {R"({"a":"s"})", "a.b", R"({"a":"s"})"},  // scalar parent
      {R"({})", "x.y", R"({})"},                // missing parent
      {R"({})", "", R"({})"},                   // no segment to assign
      {R"([1,2])", "[1]", R"([1,"v"])"},
      {R"([[],{}])", "[0][1]", R"([[null,"v"],{}])"},
      {R"({"a":[]})", "a[4000000000]", R"({"a":[]})"},  // would grow past the bound
  };
  for (const Case& c : cases) {
    JsonDocument doc = parsed(c.start);
    doc.set_property(c.path, "v");
    EXPECT_EQ(doc.to_json(), c.after) << c.start << " " << c.path;
  }
}

TEST(JsonAssign, ArrayGrowthBound) {
  JsonDocument doc = parsed(R"({"a":[]})");
  doc.set_number("a[1000000]", 1);
  EXPECT_EQ(doc.length("a"), 0);
  doc.set_number("a[999999]", 1);
  EXPECT_EQ(doc.length("a"), 1000000);
  EXPECT_EQ(doc.get_number("a[999999]"), 1);
}

TEST(JsonAssign, JsonValues) {
  JsonDocument doc;
  doc.set_property("e", "", true);
  doc.set_property("o", R"({"k":[1,{"x":null}]})", true);
  doc.set_property("n", "null", true);
  doc.set_property("bad", "{", true);
  doc.set_property_json("j", "[true]");
  doc.set_property_json("ej", "");
  doc.set_property_json("bad2", "[1,");
  EXPECT_EQ(doc.to_json(), R"({"e":{},"o":{"k":[1,{"x":null}]},"n":null,"j":[true],"ej":{}})");
  doc.set_property("o", R"({"k":1})");  // as a string, not parsed
  EXPECT_EQ(doc.get_value("o"), R"({"k":1})");
  EXPECT_EQ(doc.type_of("o"), JsonDocument::kTypeString);
}

TEST(JsonAssign, Numbers) {
  JsonDocument doc;
  doc.set_number("a", 0.1);
  doc.set_number("b", -3);
  doc.set_number("inf", std::numeric_limits<double>::infinity());
  doc.set_number("nan", std::nan(""));
  doc.set_number("z", -0.0);  // "-0" would read back as an integer zero
  EXPECT_EQ(doc.to_json(), R"({"a":0.1,"b":-3,"inf":null,"nan":null,"z":0})");
  EXPECT_EQ(doc.get_value("z"), "0");
  EXPECT_EQ(doc.get_value("b"), "-3");
  EXPECT_EQ(doc.get_value("inf"), "");
  EXPECT_EQ(doc.type_of("inf"), JsonDocument::kTypeNumber);
  EXPECT_TRUE(std::isinf(doc.get_number("inf")));
}

TEST(JsonAppend, Cases) {
  struct Case {
    Text start;
    Text value;
    Text path;
    bool as_json;
    Text after;
  };
  const Case cases[] = {
      {R"({"a":"s"})", "v", "a", false, R"({"a":["v"]})"},
      {R"({"a":[1]})", "v", "a", false, R"({"a":[1,"v"]})"},
      {R"({"a":[1]})", R"({"b":2})", "a", true, R"({"a":[1,{"b":2}]})"},
      {R"({"a":1})", "v", "", false, R"(["v"])"},
      {R"([1])", "2", "", true, R"([1,2])"},
      {R"({})", "v", "new", false, R"({"new":["v"]})"},
      {R"({"a":"s"})", "", "a", true, R"({"a":[]})"},      // replaced, nothing added
      {R"({"a":"s"})", "[1,", "a", true, R"({"a":"s"})"},  // malformed: nothing at all
      {R"({})", "v", "x.y", false, R"({})"},               // the array has no place
      {R"({"l":[]})", "v", "l.x", false, R"({"l":[]})"},
  };
  for (const Case& c : cases) {
    JsonDocument doc = parsed(c.start);
    doc.append(c.value, c.path, c.as_json);
    EXPECT_EQ(doc.to_json(), c.after) << c.start << " " << c.path << " " << c.value;
  }
}

TEST(JsonElements, SetElement) {
  struct Case {
    Text start;
    std::int32_t index;
    Text value;
    bool as_json;
    Text after;
  };
  const Case cases[] = {
      {R"([1,2])", 0, "v", false, R"(["v",2])"},
      {R"([1])", 2, "3", true, R"([1,null,3])"},
      {R"([1])", -1, "v", false, R"([1])"},
      {R"({"a":1})", 2, "v", false, R"({"a":1,"2":"v"})"},
      {R"({"a":1})", -1, "v", false, R"({"a":1,"-1":"v"})"},
      {R"([1])", 0, "", true, R"([1])"},
      {R"([1])", 0, "{", true, R"([1])"},
      {R"("s")", 0, "v", false, R"("s")"},
  };
  for (const Case& c : cases) {
    JsonDocument doc = parsed(c.start);
    doc.set_element(c.index, c.value, c.as_json);
    EXPECT_EQ(doc.to_json(), c.after) << c.start << " " << c.index;
  }
}

TEST(JsonElements, RemoveElement) {
  struct Case {
    Text start;
    std::int32_t index;
    Text after;
  };
  const Case cases[] = {
      {"[1,2,3]", 0, "[2,3]"},  {"[1,2,3]", 1, "[1,3]"},         {"[1,2,3]", -1, "[1,2]"},  {"[1,2,3]", -3, "[2,3]"},
      {"[1,2,3]", -4, "[2,3]"}, {"[1,2,3]", -100, "[2,3]"},      {"[1,2,3]", 3, "[1,2,3]"}, {"[1,2,3]", 5, "[1,2,3]"},
      {"[]", -1, "[]"},         {R"({"0":1})", 0, R"({"0":1})"},
  };
  for (const Case& c : cases) {
    JsonDocument doc = parsed(c.start);
    doc.remove_element(c.index);
    EXPECT_EQ(doc.to_json(), c.after) << c.start << " " << c.index;
  }
}

TEST(JsonRoot, ResetSetClear) {
  struct Case {
    int code;
    Text after;
  };
  const Case cases[] = {{0, "{}"}, {4, "{}"}, {5, "[]"}, {1, "[1]"}, {2, "[1]"}, {3, "[1]"}, {6, "[1]"}, {-1, "[1]"}};
  for (const Case& c : cases) {
    JsonDocument doc = parsed("[1]");
    doc.reset_root(c.code);
    EXPECT_EQ(doc.to_json(), c.after) << c.code;
  }

  JsonDocument doc;
  doc.set_root("x");
  EXPECT_EQ(doc.to_json(), "\"x\"");
  doc.set_root("[1]", true);
  EXPECT_EQ(doc.to_json(), "[1]");
  doc.set_root("", true);
  doc.set_root("[", true);
  EXPECT_EQ(doc.to_json(), "[1]");
  doc.clear();
  EXPECT_EQ(doc.to_json(), "{}");
}

// ---------------------------------------------------------------- handles

TEST(JsonHandles, CopiesShareDocumentsDoNot) {
  JsonDocument doc = parsed(R"({"a":[1]})");
  const JsonDocument copy = doc;
  const JsonDocument detached = doc.get_document("");
  const JsonDocument element = doc.get_element_document(0, "a");

  doc.set_number("a[0]", 2);
  EXPECT_EQ(copy.get_number("a[0]"), 2);
  EXPECT_EQ(detached.get_number("a[0]"), 1);

  doc.parse("[7]");
  EXPECT_EQ(copy.to_json(), "[7]");
  EXPECT_EQ(detached.to_json(), R"({"a":[1]})");
  EXPECT_EQ(element.to_json(), "1");

  JsonDocument assigned;
  assigned = doc;
  assigned.append("8", "", true);
  EXPECT_EQ(copy.to_json(), "[7,8]");

  // initialise gives this handle new content; the others keep the old one.
  assigned.initialise();
  EXPECT_EQ(assigned.to_json(), "{}");
  EXPECT_EQ(doc.to_json(), "[7,8]");

  JsonDocument moved_to = std::move(doc);
  EXPECT_EQ(moved_to.to_json(), "[7,8]");
  EXPECT_EQ(doc.to_json(), "[7,8]");  // a move is a copy: the source keeps its content
}

TEST(JsonHandles, NewDocumentAndMissingSelection) {
  const JsonDocument doc;
  EXPECT_EQ(doc.to_json(), "{}");
  EXPECT_EQ(doc.type_of(), JsonDocument::kTypeObject);
  const JsonDocument nothing = doc.get_document("missing");
  EXPECT_EQ(nothing.type_of(), JsonDocument::kTypeNull);
  EXPECT_EQ(nothing.to_json(), "null");
}

}  // namespace
}  // namespace lirova
