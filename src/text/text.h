// Text primitives and code-page conversion.
//
// Text is a byte string in code page 54936 (GB18030), Bytes a counted byte
// array that may hold NUL. GB18030 keeps every GBK byte sequence and holds all
// of Unicode: what GBK cannot hold takes four bytes, lead 81-FE, a digit
// 30-39, 81-FE, a digit. Positions are 1-based byte positions; a find that
// finds nothing yields -1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lirova {

using Text = std::string;
using Bytes = std::string;

// --- 1-based primitives. Finds match bytes; lower-case and trim walk whole
// characters so that a trail byte is never taken for a letter or a space ---

// Position of the first occurrence of p at or after start (below 1 counts as 1).
// An empty pattern is found at start when start lies inside t or just past it.
int find(std::string_view t, std::string_view p, int start = 1, bool ignore_case = false);
int find_last(std::string_view t, std::string_view p);
// Last occurrence that begins strictly before pos; -1 when none or pos < 1.
int find_last_before(std::string_view t, std::string_view p, int pos);
Text left(std::string_view t, int n);
Text right(std::string_view t, int n);
Text middle(std::string_view t, int pos, int n);
// ASCII A-Z to a-z; bytes inside multi-byte characters stay as they are.
Text to_lower(std::string_view t);
// Removes 0x20 and the full-width space A1 A1 at both ends.
Text trim(std::string_view t);
// Pieces between occurrences of sep, empty pieces included. An empty text gives
// one empty piece; an empty separator gives the whole text as one piece.
std::vector<Text> split(std::string_view t, std::string_view sep);
// Every occurrence of from replaced by to (exact match, left to right).
Text replace_all(std::string_view t, std::string_view from, std::string_view to);
// Same, matching ASCII letters regardless of case.
Text replace_all_ignore_case(std::string_view t, std::string_view from, std::string_view to);
bool starts_with_ignore_case(std::string_view t, std::string_view prefix);
// Decimal text of n: no leading zeros, no grouping.
Text decimal(long long n);

// --- code pages: 936 GBK (the Windows table), 54936 GB18030, 65001 UTF-8,
// 0 the system code page, which is that of Text ---

constexpr int kCodePageSystem = 0;
constexpr int kCodePageGbk = 936;
constexpr int kCodePageGb18030 = 54936;
constexpr int kCodePageUtf8 = 65001;
constexpr int kCodePageText = kCodePageGb18030;

// UTF-16LE units followed by one zero unit. Invalid input bytes are replaced.
Bytes multibyte_to_utf16(std::string_view text, int code_page = kCodePageUtf8);
// Text up to the first zero unit; characters the code page cannot hold become
// "?", default-ignorable ones (U+200D, U+FEFF...) included.
Text utf16_to_multibyte(std::string_view wide, int code_page = kCodePageSystem);
// Text to UTF-8 and back. Nothing is lost: a single byte 0x80 reads as the
// euro sign, as in GBK; invalid bytes become U+FFFD.
Text gbk_to_utf8(std::string_view text);
Text utf8_to_gbk(std::string_view utf8);
// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool is_valid_utf8(std::string_view bytes);
// Length of the well-formed UTF-8 sequence at s[i], storing its code point
// when asked; 0 when the bytes there are not one.
std::size_t utf8_sequence(std::string_view s, std::size_t i, char32_t* code_point = nullptr);

// A double-byte character of the code page: a lead byte 0x81..0xFE followed by
// a trail byte 0x40..0xFE other than 0x7F.
bool is_gbk_lead_byte(unsigned char b);
bool is_gbk_trail_byte(unsigned char b);
// Length in bytes of the character that starts at t[i]: 4 for a four-byte
// sequence (lead, digit, lead, digit), 2 for a lead byte followed by a trail
// byte, otherwise 1 (a stray lead byte before a space must not swallow the
// space).
std::size_t gbk_char_length(std::string_view t, std::size_t i);

// A UTF-8 literal of the source as Text, e.g. gbk("查询成功").
Text gbk(std::string_view utf8_literal);

Text percent_encode(std::string_view text, bool keep_unreserved, bool via_utf8);

}  // namespace lirova
