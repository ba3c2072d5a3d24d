#pragma once

#include <QThread>

#include <atomic>

// Plays a WAV file, once or in a loop, on a thread of its own. After a sound
// that plays once the thread waits in its event loop until stop().
class SoundWav : public QThread
{
    Q_OBJECT

public:
    // The path is cut to 127 characters.
    SoundWav(const char *filePath, int loop);
    ~SoundWav() override;

    void play();
    // Ends the thread's event loop and waits for it.
    void stop();

    // The sound effect's status as last seen on the sound thread (a
    // QSoundEffect::Status value; Null before a sound was loaded).
    int status() const { return m_status; }
    // How many times playing has started.
    int playsStarted() const { return m_playsStarted; }

    char path[128];
    bool loop;

protected:
    void run() override;

private:
    std::atomic<int> m_status{0};
    std::atomic<int> m_playsStarted{0};
};
