#pragma once

class QWidget;

// How a flash meets one still running on the widget: left alone (the windows'
// rows), or restarted (the script editors' value boxes, which a value changing
// every board cycle keeps red).
enum class FlashRepeat { LeaveRunning, Restart };

// The board windows' flash of a value that arrived: a red colourize effect on
// the widget whose strength falls from 1 to 0 over 800 ms (easing InBack), and
// is removed at the end. A null widget is ignored.
void flashWidget(QWidget *widget, FlashRepeat repeat = FlashRepeat::LeaveRunning);
