/*
 * Adds up UTF-8 sizes character by character and stops before the first that would exceed the
 * limit: "aé" with 2 bytes gives 1.
 */
#include "utf8length.h"

int fittingUtf8Length(const QString &text, int bytes)
{
    int used = 0;
    int at = 0;
    while (at < text.size()) {
        const int width = text[at].isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        const int size = text.midRef(at, width).toUtf8().size();
        if (used + size > bytes)
            break;
        used += size;
        at += width;
    }
    return at;
}
