/*
 * Guards the padlock with a salted PBKDF2-SHA256 hash kept in the settings under one key.
 * requestUnlock asks through a replaceable prompt. With no hash stored, the entered code is hashed
 * by hashCode and saved; otherwise matches recomputes the hash with the stored salt and round
 * count and compares the two. The developer-mode environment variable skips the prompt entirely.
 */
#include "service/ui/DeveloperAccess.h"

#include "common/Config.h"

#include <QCryptographicHash>
#include <QInputDialog>
#include <QLineEdit>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace {

const QString codeKey = QStringLiteral("DeveloperAccess.Code");
const QString scheme = QStringLiteral("pbkdf2-sha256");
constexpr int iterations = 100000;
constexpr int saltBytes = 16;
constexpr int hashBytes = 32;

QString dialogPrompt(QWidget *parent, const QString &title, const QString &label, bool *ok)
{
    return QInputDialog::getText(parent, title, label, QLineEdit::Password, QString(), ok);
}

// A replaceable function pointer; setPrompt with null restores the dialog.
DeveloperAccess::Prompt prompt = dialogPrompt;

QByteArray derive(const QString &code, const QByteArray &salt, int rounds)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, code.toUtf8(), salt, rounds, hashBytes);
}

} // namespace

void DeveloperAccess::setPrompt(Prompt replacement)
{
    prompt = replacement ? replacement : dialogPrompt;
}

bool DeveloperAccess::isDeveloperMode()
{
    return qgetenv("IN_DEVELOPER_MODE").toLower() == "true";
}

QString DeveloperAccess::hashCode(const QString &code)
{
    // 16 random bytes from the system generator, so hashing the same code twice gives different
    // strings.
    QByteArray salt(saltBytes, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return QStringLiteral("%1$%2$%3$%4")
        .arg(scheme)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(derive(code, salt, iterations).toHex()));
}

bool DeveloperAccess::matches(const QString &code, const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    // A stored value not split into exactly four parts, or naming another scheme, fails; an empty
    // stored value is one such case.
    if (parts.size() != 4 || parts[0] != scheme)
        return false;
    bool ok = false;
    const int rounds = parts[1].toInt(&ok);
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromHex(parts[3].toLatin1());
    // A round count outside 1 to 10,000,000, an empty salt or a hash that is not 32 bytes long
    // fails without deriving anything.
    if (!ok || rounds < 1 || rounds > 10000000 || salt.isEmpty() || expected.size() != hashBytes)
        return false;
    const QByteArray actual = derive(code, salt, rounds);
    // Differences are ORed over all 32 bytes, so the loop runs to the end whatever the first
    // mismatch.
    quint8 difference = 0;
    for (int i = 0; i < hashBytes; ++i)
        difference |= quint8(actual[i] ^ expected[i]);
    return difference == 0;
}

int DeveloperAccess::requestUnlock(QWidget *parent, const QString &label)
{
    if (isDeveloperMode())
        return Accepted;
    Config *config = Config::instance();
    const QString stored = config->getString(codeKey, QString());
    const bool codeSet = !stored.isEmpty();
    bool ok = false;
    const QString entered = prompt(parent, QStringLiteral("Unlock"),
                                   codeSet ? label : QStringLiteral("No access code is set yet. New access code:"), &ok);
    // An empty entry counts as cancelling, so it can never become the stored code.
    if (!ok || entered.isEmpty())
        return Cancelled;
    if (!codeSet) {
        config->setString(codeKey, hashCode(entered));
        return Accepted;
    }
    return matches(entered, stored) ? Accepted : Wrong;
}
