// What the about box says, in every toolkit's about box.
#pragma once

namespace kav::window {

inline constexpr char kHomePageAddress[] = "https://www.example.org/kav/";
inline constexpr char kEMailAddress[] = "kav@example.org";

// Lines 1, 3 and 7 end with a blank.
inline constexpr char kUsageText[] =
    "KAV allows you to quickly perform multiple search/replace operations \n"
    "in text files.\n"
    "Several search/replace pairs can be specified, and saved in a text file \n"
    "and retrieved.\n"
    "\n"
    "Usage:\n"
    "Select a directory to scan, a wildcard (or a filename) and one or more \n"
    "search/replace pairs in the text field.\n"
    "Use the first line to specify what to search.\n"
    "Use the second line to specify the replacement string\n"
    "Use the third line for an other string to search, etc.";

}  // namespace kav::window
