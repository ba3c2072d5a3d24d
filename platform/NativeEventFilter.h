#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QSocketNotifier;

// The end of the user's session, as the service sees it. On Windows this is the
// WM_QUERYENDSESSION message; here SIGTERM stands for it (a session manager or
// `kill` ending the program): the event loop leaves with 0, so the program shuts
// down in order. Only one filter may exist at a time.
class NativeEventFilter : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    enum SessionMessage : unsigned { QueryEndSession = 17, Quit = 18 };

    // `trace` receives the filter's trace lines (the platform layer has no log).
    using TraceSink = void (*)(const char *line);
    explicit NativeEventFilter(TraceSink trace = nullptr, QObject *parent = nullptr);
    ~NativeEventFilter() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // What the filter does with one session message; true when it consumed it.
    bool sessionMessage(unsigned message);

private:
    void readSignal();
    void endSession();

    TraceSink m_trace;
    QSocketNotifier *m_notifier = nullptr;
};
