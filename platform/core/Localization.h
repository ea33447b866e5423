#pragma once
// Localised strings. Tables are files of our own: resources/l10n/<language>.strings, one
// "key<TAB>text" per line ('#' starts a comment, \n and \t escapes in the text). English is
// the identity: a key that no table has is returned as it is.

#include <string>

namespace core {

std::string localizedString(const std::string& key);
// The language in use ("en", "fr", ...), from $LANGUAGE / $LC_ALL / $LANG.
std::string currentLanguage();
// Picks a language for the rest of the process and forgets loaded tables (tests).
void setLanguage(const std::string& language);

}  // namespace core
