// Small helpers shared by the dialogs: their font and the texts they show.
#pragma once

#include <QApplication>
#include <QFont>
#include <QString>
#include <string_view>

#include "ui/toolkit.h"

namespace kav::ui {

// The dialogs' font: the platform's default UI font at 8 points.
inline QFont DialogFont(bool bold = false) {
  QFont font = QApplication::font();
  font.setPointSize(8);
  font.setBold(bold);
  return font;
}

// A one-line label shows at most a few hundred characters of its text, so a
// value label never receives more than this many bytes: a line of a text file
// may be megabytes long, and laying it out would stall the dialog.
inline constexpr std::size_t kMaxShownBytes = 2048;

inline QString ShownText(std::string_view bytes) {
  return FromBytes(bytes.substr(0, kMaxShownBytes));
}

}  // namespace kav::ui
