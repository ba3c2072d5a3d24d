#pragma once

class QWidget;

// The board windows' flash of a value that arrived: a red colourize effect on
// the widget whose strength falls from 1 to 0 over 800 ms. A widget that still
// flashes (has an effect) is left alone; a null widget is ignored.
void flashWidget(QWidget *widget);
