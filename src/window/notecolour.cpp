/*
 * Picks colours for notes that stand out enough from the window's background. hintColour() and
 * alarmColour() each choose a first colour and pass it to readable(), which blends it towards the
 * text colour until contrastRatio() reaches the minimum.
 */
#include "notecolour.h"

#include <QWidget>

#include <cmath>

namespace {
constexpr double minimumContrast = 4.5;

double channel(double value)
{
    // Undoes the sRGB curve, turning a stored channel from 0 to 1 into linear light: a straight
    // line near black, a power above it.
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor mixed(const QColor &from, const QColor &to, double share)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * share,
                            from.greenF() + (to.greenF() - from.greenF()) * share,
                            from.blueF() + (to.blueF() - from.blueF()) * share);
}

// `wanted` where it reads on the background, else the least step towards
// the text colour that does; the text colour itself where none does.
QColor readable(const QColor &wanted, const QPalette &palette)
{
    const QColor background = palette.color(QPalette::Active, QPalette::Window);
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    for (int step = 0; step <= 20; ++step) {
        // Moves by a twentieth each time: step 0 is the wanted colour itself, step 20 the text
        // colour.
        const QColor tried = mixed(wanted, text, step / 20.0);
        if (contrastRatio(tried, background) >= minimumContrast)
            return tried;
    }
    return text;
}
} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The order of the arguments does not matter. The 0.05 keeps the divisor above zero: white and
    // black give 1.05 / 0.05 = 21.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor hintColour(const QPalette &palette)
{
    return readable(palette.color(QPalette::Active, QPalette::PlaceholderText), palette);
}

QColor alarmColour(const QPalette &palette)
{
    // A red on a light window, a lighter one on a dark window.
    const bool dark = luminance(palette.color(QPalette::Active, QPalette::Window)) < 0.2;
    return readable(dark ? QColor(0xff, 0x6b, 0x5e) : QColor(0xc0, 0x39, 0x2b), palette);
}

void setNoteColour(QWidget *note, const QColor &colour)
{
    QPalette palette = note->palette();
    // The disabled group is left out, so a disabled note keeps its greyed look.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::WindowText, colour);
    note->setPalette(palette);
}
