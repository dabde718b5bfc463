#pragma once

#include <QColor>
#include <QPalette>

// The colours of the notes beside a field, taken from the palette so that
// they read on light and dark themes alike: at least 4.5 : 1 against the
// window's colour, as small text needs.

// The contrast of two colours as the web's accessibility guidelines
// measure it, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);

// A hint: the palette's placeholder colour, moved towards its text colour as
// far as it must be to read.
QColor hintColour(const QPalette &palette);
// A reason that will not do: a red, moved likewise.
QColor alarmColour(const QPalette &palette);

// The colour a note's palette gives its text.
void setNoteColour(QWidget *note, const QColor &colour);
