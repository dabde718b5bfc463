#pragma once

class QWidget;

// Styles draw a button's focus only once the keyboard has moved it (as
// Windows does); on `window` it shows however the focus came, a click
// included, on each of its buttons there is now.
void keepFocusVisible(QWidget *window);
