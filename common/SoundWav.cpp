/*
 * Plays a WAV file on the thread's own event loop. run() loads a QSoundEffect there, starts it and
 * stays in exec() until stop() ends the loop, then stops the effect.
 */
#include "common/SoundWav.h"

#include "common/SafeText.h"

#include <QFile>
#include <QSoundEffect>
#include <QUrl>

SoundWav::SoundWav(const char *filePath, int loop) : loop(loop != 0)
{
    strncpySafe(path, sizeof(path), filePath);
}

SoundWav::~SoundWav() { stop(); }

void SoundWav::play()
{
    // Calling play() while the thread runs does nothing, so a looping sound is not restarted.
    if (!isRunning())
        start();
}

void SoundWav::stop()
{
    if (isRunning()) {
        exit(0);
        wait();
    }
}

void SoundWav::run()
{
    const QString file = QString::fromLocal8Bit(path);
    // A missing file ends the thread at once, leaving the status and play count unchanged.
    if (!QFile::exists(file))
        return;

    QSoundEffect effect;
    m_status = effect.status();
    // With a direct connection, each status change is stored on the sound thread as it happens.
    connect(&effect, &QSoundEffect::statusChanged, &effect, [this, &effect] { m_status = effect.status(); },
            Qt::DirectConnection);
    effect.setSource(QUrl::fromLocalFile(file));
    effect.setLoopCount(loop ? int(QSoundEffect::Infinite) : 0);
    m_status = effect.status();
    effect.play();
    ++m_playsStarted;
    exec();
    effect.stop();
}
