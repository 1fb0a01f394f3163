// Cookie texts: name=value items joined by "; ".
#pragma once

#include <string_view>
#include <vector>

#include "text/text.h"

namespace lirova {

// Merges new_cookies into old_cookies (newer values win, "=deleted" items
// remove their cookie, repeated items go). old_cookies becomes the result,
// new_cookies loses its spaces; the result is returned as well.
Text merge_cookies(Text& old_cookies, Text& new_cookies);
Text cookie_name(std::string_view item);
bool cookie_name_present(const std::vector<Text>& list, std::string_view name);
Text unique_items(std::string_view text, std::string_view separator);
int item_index(const std::vector<Text>& list, std::string_view item);

}  // namespace lirova
