// Small helpers shared by the dialogs: their font and the texts they show.
#pragma once

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "ui/toolkit.h"

namespace kav::ui {

// The dialogs' font: the platform's default UI font at 8 points.
inline QFont DialogFont(bool bold = false) {
  QFont font = QApplication::font();
  font.setPointSize(8);
  font.setBold(bold);
  return font;
}

// The design texts were measured in a narrower font than most platform
// fonts: the dialog font at 8 points, or smaller (down to 6.5) until every
// given text, in the given weight, fits its width in pixels.
inline QFont FittedDialogFont(std::initializer_list<std::pair<const char*, int>> texts,
                              bool bold = false) {
  QFont font = DialogFont();
  for (qreal points : {8.0, 7.5, 7.0, 6.5}) {
    font.setPointSizeF(points);
    QFont measured = font;
    measured.setBold(bold);
    const QFontMetrics metrics(measured);
    bool fits = true;
    for (const auto& [text, width] : texts)
      if (metrics.horizontalAdvance(QString::fromUtf8(text)) > width) fits = false;
    if (fits) break;
  }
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
