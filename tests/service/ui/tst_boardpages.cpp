// The board network and tag pages: their forms, what their setters show and
// their getters give back, and the byte layout of every block size they serve.
#include "support/FormCheck.h"

#include "service/ui/BoardSettingsBlocks.h"
#include "service/ui/WidgetEthLocal.h"
#include "service/ui/WidgetEthRemote.h"
#include "service/ui/WidgetTagUser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <cstring>

namespace {

// Builds one form row for each index 1 to count, naming it by the printf pattern:
// "edEthLocalIp%02d" with 4 gives edEthLocalIp01 to edEthLocalIp04. Each row keeps a raw pointer
// into the name just appended to names, so the caller's list must outlive the rows it gets back.
QList<FormObject> numbered(const char *pattern, int count, const char *className, const char *parent,
                           QList<QByteArray> &names)
{
    QList<FormObject> rows;
    for (int i = 1; i <= count; ++i) {
        names << QString::asprintf(pattern, i).toLatin1();
        rows.append({names.last().constData(), className, parent});
    }
    return rows;
}

// Fills a block with the rising bytes from, from + 1 and so on, so each byte tells its own offset.
// counting(28, 100) holds 100 to 127, counting(size, 65) starts at 'A', and size 0 gives an empty
// block; values past 127 wrap in the char.
QByteArray counting(int size, int from = 1)
{
    QByteArray block(size, '\0');
    for (int i = 0; i < size; ++i)
        block[i] = char(from + i);
    return block;
}

// Looks a widget up by object name and type; on a wrong name or type it returns null, and the
// tests use the result at once.
template <typename T> T *child(QWidget *page, const char *name)
{
    return page->findChild<T *>(QLatin1String(name));
}

// Types a new value into a spin box as a user would.
void typeInto(QSpinBox *box, const QString &text)
{
    // Focus and select all so the typed keys replace the whole value instead of adding to it;
    // interpretText then commits the text to value() without waiting for the box to lose focus.
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    box->interpretText();
}

QByteArray utf8(const char *text)
{
    // Wraps a literal up to its first 0 byte, so the UTF-8 rows of the data tables read alike.
    return QByteArray(text);
}

} // namespace

// Builds the pages as plain widgets and drives them through their setters, getters and block
// calls, or through simulated keys and clicks, checking what the user sees against the bytes that
// go out.
class TstBoardPages : public QObject
{
    Q_OBJECT

private slots:
    void forms()
    {
        QList<QByteArray> names; // keeps the generated names alive
        WidgetEthLocal local;
        // Each row gives object name, class and parent, and for grid children also its row and
        // column.
        QList<FormObject> table = {
            {"WidgetEthLocal", "QWidget", nullptr},
            {"gbEthLocal", "QGroupBox", "verticalLayout"},
            {"layEthLocal02", "QGridLayout", "gbEthLocal"},
            {"cbEthLocalEnabled", "QCheckBox", "layEthLocal02", 0, 1},
            {"cbEthLocalDhcp", "QCheckBox", "layEthLocal02", 1, 1},
            {"lbEthLocalMacAddress", "QLabel", "layEthLocal02", 2, 0},
            {"layEthLocal05", "QHBoxLayout", "layEthLocal02", 2, 1},
            {"lbEthLocalIp", "QLabel", "layEthLocal02", 3, 0},
            {"layEthLocal06", "QHBoxLayout", "layEthLocal02", 3, 1},
            {"lbEthLocalMask", "QLabel", "layEthLocal02", 4, 0},
            {"layEthLocal03", "QHBoxLayout", "layEthLocal02", 4, 1},
            {"lbEthLocalGateway", "QLabel", "layEthLocal02", 5, 0},
            {"layEthLocal08", "QHBoxLayout", "layEthLocal02", 5, 1},
            {"lbEthLocalDnsPri", "QLabel", "layEthLocal02", 6, 0},
            {"layEthLocal04", "QHBoxLayout", "layEthLocal02", 6, 1},
            {"lbEthLocalDnsSec", "QLabel", "layEthLocal02", 7, 0},
            {"layEthLocal07", "QHBoxLayout", "layEthLocal02", 7, 1},
            {"lineEthLocal", "QFrame", "verticalLayout"},
            {"layEthLocal01", "QHBoxLayout", "verticalLayout"},
            {"btnEthLocalRefresh", "QPushButton", "layEthLocal01"},
            {"btnEthLocalSave", "QPushButton", "layEthLocal01"},
        };
        // Six MAC line edits share one row layout; each address row holds four byte spin boxes.
        table += numbered("edEthLocalMac%02d", 6, "QLineEdit", "layEthLocal05", names);
        table += numbered("edEthLocalIp%02d", 4, "QSpinBox", "layEthLocal06", names);
        table += numbered("edEthLocalMask%02d", 4, "QSpinBox", "layEthLocal03", names);
        table += numbered("edEthLocalGateway%02d", 4, "QSpinBox", "layEthLocal08", names);
        table += numbered("edEthLocalDnsPri%02d", 4, "QSpinBox", "layEthLocal04", names);
        table += numbered("edEthLocalDnsSec%02d", 4, "QSpinBox", "layEthLocal07", names);
        // The extra names lie just past each end of the numbered ranges; the result is a list of
        // mismatch messages, empty when the form matches.
        QStringList wrong = FormCheck::check(&local, table, {"edEthLocalMac07", "edEthLocalIp05", "edEthLocalIp00"});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        QCOMPARE(local.size(), QSize(377, 305));
        QCOMPARE(child<QGroupBox>(&local, "gbEthLocal")->title(), QStringLiteral("Ethernet Local:"));
        QCOMPARE(child<QLabel>(&local, "lbEthLocalDnsSec")->text(), QStringLiteral("Dns 2:"));
        QCOMPARE(child<QLabel>(&local, "lbEthLocalIp")->font().pointSize(), 9);
        QVERIFY(child<QLabel>(&local, "lbEthLocalIp")->alignment() & Qt::AlignRight);
        // Every spin box on the local page holds one address byte, hence 0 to 255 with no arrow
        // buttons.
        for (QSpinBox *box : local.findChildren<QSpinBox *>()) {
            QCOMPARE(box->minimum(), 0);
            QCOMPARE(box->maximum(), 255);
            QCOMPARE(box->buttonSymbols(), QAbstractSpinBox::NoButtons);
            QVERIFY(box->alignment() & Qt::AlignHCenter);
            QVERIFY(box->maximumWidth() <= 30);
        }

        WidgetEthRemote remote;
        table = {
            {"WidgetEthRemote", "QWidget", nullptr},
            {"gbEthRemote", "QGroupBox", "verticalLayout"},
            {"gridLayout_6", "QGridLayout", "gbEthRemote"},
            {"layEthRemote02", "QGridLayout", "gridLayout_6", 0, 0},
            {"lbEthRemoteMode", "QLabel", "layEthRemote02", 0, 0},
            {"cbEthRemoteMode", "QComboBox", "layEthRemote02", 0, 1},
            {"lbEthRemoteIp", "QLabel", "layEthRemote02", 1, 0},
            {"layEthRemote04", "QHBoxLayout", "layEthRemote02", 1, 1},
            {"lbEthRemotePort", "QLabel", "layEthRemote02", 2, 0},
            {"layEthRemote03", "QHBoxLayout", "layEthRemote02", 2, 1},
            {"edEthRemotePort", "QSpinBox", "layEthRemote03"},
            {"lineEthRemote", "QFrame", "verticalLayout"},
            {"layEthRemote01", "QHBoxLayout", "verticalLayout"},
            {"btnEthRemoteRefresh", "QPushButton", "layEthRemote01"},
            {"btnEthRemoteSave", "QPushButton", "layEthRemote01"},
        };
        table += numbered("edEthRemoteIp%02d", 4, "QSpinBox", "layEthRemote04", names);
        wrong = FormCheck::check(&remote, table, {"edEthRemoteIp05"});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        QCOMPARE(remote.size(), QSize(285, 161));
        // The item index equals the mode byte, so index 1 is TCP and 2 is UDP in the tests below.
        auto *mode = child<QComboBox>(&remote, "cbEthRemoteMode");
        QStringList items;
        for (int i = 0; i < mode->count(); ++i)
            items << mode->itemText(i);
        QCOMPARE(items, QStringList({"0. Disable Ethernet Module", "1. TCP Socket (Default 5801)",
                                     "2. UDP Socket (Default 7600)"}));
        // The minimum of 1 means a port of 0 cannot be held; remotePage relies on this.
        auto *port = child<QSpinBox>(&remote, "edEthRemotePort");
        QCOMPARE(port->minimum(), 1);
        QCOMPARE(port->maximum(), 65535);
        QCOMPARE(port->buttonSymbols(), QAbstractSpinBox::NoButtons);

        WidgetTagUser tag;
        wrong = FormCheck::check(&tag, {
            {"WidgetTagUser", "QWidget", nullptr},
            {"gbUser", "QGroupBox", "verticalLayout"},
            {"verticalLayout_3", "QVBoxLayout", "gbUser"},
            {"layUser02", "QGridLayout", "verticalLayout_3"},
            {"lbUserTag", "QLabel", "layUser02", 0, 0},
            {"edUserTag", "QLineEdit", "layUser02", 0, 1},
            {"lineUser", "QFrame", "verticalLayout_3"},
            {"layUser01", "QHBoxLayout", "verticalLayout_3"},
            {"btnUserRefresh", "QPushButton", "layUser01"},
            {"btnUserSave", "QPushButton", "layUser01"},
        });
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        QCOMPARE(tag.size(), QSize(274, 101));
        QCOMPARE(child<QGroupBox>(&tag, "gbUser")->title(), QStringLiteral("User Settings:"));
        // 31 characters leave room for the ending 0 within the 32 bytes that tagBlockLayout saves.
        QCOMPARE(child<QLineEdit>(&tag, "edUserTag")->maxLength(), 31);
        QCOMPARE(child<QLineEdit>(&tag, "edUserTag")->text(), QString());
    }

    // Refresh emits onRefresh, Save emits onSave, and nothing else.
    void buttonsOnlyAnnounce()
    {
        WidgetEthLocal local;
        WidgetEthRemote remote;
        WidgetTagUser tag;
        // The three pages share one loop, and each pass makes fresh spies, so both counts start at
        // 0 for every page.
        const struct { QWidget *page; const char *refresh; const char *save; } pages[] = {
            {&local, "btnEthLocalRefresh", "btnEthLocalSave"},
            {&remote, "btnEthRemoteRefresh", "btnEthRemoteSave"},
            {&tag, "btnUserRefresh", "btnUserSave"},
        };
        for (const auto &p : pages) {
            // The pages are reached as QWidget pointers, so the signals are named by string and
            // looked up at run time.
            QSignalSpy refresh(p.page, SIGNAL(onRefresh()));
            QSignalSpy save(p.page, SIGNAL(onSave()));
            QTest::mouseClick(child<QPushButton>(p.page, p.refresh), Qt::LeftButton);
            QCOMPARE(refresh.count(), 1);
            QCOMPARE(save.count(), 0);
            QTest::mouseClick(child<QPushButton>(p.page, p.save), Qt::LeftButton);
            QCOMPARE(refresh.count(), 1);
            QCOMPARE(save.count(), 1);
        }
    }

    void localPage()
    {
        WidgetEthLocal page;
        // Cleared: both boxes off, the MAC "0x00" and not editable, addresses 0.
        QVERIFY(!child<QCheckBox>(&page, "cbEthLocalEnabled")->isChecked());
        QVERIFY(!child<QCheckBox>(&page, "cbEthLocalDhcp")->isChecked());
        for (int i = 1; i <= 6; ++i) {
            const auto *mac = page.findChild<QLineEdit *>(QString::asprintf("edEthLocalMac%02d", i));
            QVERIFY(mac);
            QCOMPARE(mac->text(), QStringLiteral("0x00"));
            QVERIFY(mac->isReadOnly());
            QVERIFY(!mac->isEnabled());
        }
        // From a cleared page, bytes 8 to 27 come back as 0 while bytes 2 to 7, the MAC, keep the
        // 0x77 they held; bytes 0 and 1 are not checked here.
        QByteArray zeros(28, '\0');
        QByteArray stored(28, '\x77');
        QVERIFY(page.storeBlock(stored));
        QCOMPARE(stored.mid(8), zeros.mid(8));
        QCOMPARE(stored.mid(2, 6), QByteArray(6, '\x77'));

        const quint8 mac[6] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
        page.setMac(mac);
        QStringList shown;
        for (int i = 1; i <= 6; ++i)
            shown << page.findChild<QLineEdit *>(QString::asprintf("edEthLocalMac%02d", i))->text();
        // Each byte is shown as lower-case hex with a 0x prefix and two digits.
        QCOMPARE(shown, QStringList({"0x0a", "0x1b", "0x2c", "0x3d", "0x4e", "0x5f"}));
        quint8 out[6] = {1, 2, 3, 4, 5, 6};
        // getMac writes nothing: out still holds 1 to 6 after the call, matching a store that
        // leaves the MAC bytes alone.
        page.getMac(out);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 6), QByteArray("\1\2\3\4\5\6"));
        // Any non-zero value checks the box, and the getter reads a checked box back as 1.
        page.setModuleEnabled(7);
        quint8 flag = 0;
        page.getModuleEnabled(&flag);
        QCOMPARE(flag, quint8(1));
        // The test passes if this null pointer is neither written nor makes the call fail.
        page.getIp(nullptr); // ignored
    }

    // A 28-byte block shown and stored back: the user's change of one field
    // reaches its byte and no other; the MAC stays as the board reported it.
    void localBlockLayout_data()
    {
        // The offset is 8 plus 4 per address group before the field's own, plus its index less 1:
        // DnsPri03 is 8 + 4 * 3 + 2 = 22.
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("offset");
        QTest::newRow("ip 1") << "edEthLocalIp01" << 8;
        QTest::newRow("ip 4") << "edEthLocalIp04" << 11;
        QTest::newRow("mask 1") << "edEthLocalMask01" << 12;
        QTest::newRow("mask 4") << "edEthLocalMask04" << 15;
        QTest::newRow("gateway 2") << "edEthLocalGateway02" << 17;
        QTest::newRow("dns 1, 3") << "edEthLocalDnsPri03" << 22;
        QTest::newRow("dns 2, 4") << "edEthLocalDnsSec04" << 27;
    }

    void localBlockLayout()
    {
        QFETCH(QString, field);
        QFETCH(int, offset);
        WidgetEthLocal page;
        // Bytes 0 and 1 are then set by hand to enabled on and DHCP off; byte 2, the first MAC
        // byte, is 102, shown as 0x66, and the chosen field shows 100 + offset, so Ip01 shows 108.
        QByteArray block = counting(EthLocalBlock::Size, 100); // 100 ... 127
        block[0] = 1;
        block[1] = 0;
        QVERIFY(page.showBlock(block));
        QVERIFY(child<QCheckBox>(&page, "cbEthLocalEnabled")->isChecked());
        QVERIFY(!child<QCheckBox>(&page, "cbEthLocalDhcp")->isChecked());
        QCOMPARE(child<QLineEdit>(&page, "edEthLocalMac01")->text(), QStringLiteral("0x66"));
        auto *box = page.findChild<QSpinBox *>(field);
        QCOMPARE(box->value(), 100 + offset);
        typeInto(box, QStringLiteral("7"));

        // The store starts from a copy of the shown block, so enabled 1, DHCP 0 and the MAC all
        // come back as they were, and only the typed byte differs.
        QByteArray expected = block;
        expected[offset] = 7;
        QByteArray stored = block;
        QVERIFY(page.storeBlock(stored));
        // Comparing hex strings makes a failure print the differing bytes.
        QCOMPARE(stored.toHex(' '), expected.toHex(' '));
    }

    // Every field back plus one: each getter writes its own four bytes.
    void localEveryFieldRoundTrips()
    {
        WidgetEthLocal page;
        // Byte 0 is 10 and byte 1 is 11, both non-zero, so the page shows the module enabled and
        // DHCP on.
        const QByteArray block = counting(EthLocalBlock::Size, 10);
        QVERIFY(page.showBlock(block));
        // All values stay at most 38, well inside 0 to 255, so no box clamps the added one.
        for (QSpinBox *box : page.findChildren<QSpinBox *>())
            box->setValue(box->value() + 1);
        QByteArray stored(EthLocalBlock::Size, '\0');
        // Only the MAC is copied in, since the store leaves those six bytes as it finds them;
        // every other byte must come from the page.
        stored.replace(EthLocalBlock::Mac, 6, block.mid(EthLocalBlock::Mac, 6));
        QVERIFY(page.storeBlock(stored));
        QByteArray expected = block;
        for (int i = EthLocalBlock::Ip; i < EthLocalBlock::Size; ++i)
            expected[i] = char(expected.at(i) + 1);
        expected[0] = 1; // enabled: any non-zero shows as on, stored as 1
        expected[1] = 1;
        QCOMPARE(stored.toHex(' '), expected.toHex(' '));
    }

    // An address byte above 255 cannot be typed; a block of another size is
    // neither shown nor changed.
    void localBadInput()
    {
        WidgetEthLocal page;
        auto *box = child<QSpinBox>(&page, "edEthLocalIp02");
        // Whatever the box does with text outside its range, its value must stay a byte.
        typeInto(box, QStringLiteral("300"));
        QVERIFY(box->value() <= 255);
        typeInto(box, QStringLiteral("-1"));
        QVERIFY(box->value() >= 0);
        QByteArray stored(28, '\0');
        QVERIFY(page.storeBlock(stored));
        // Byte 9 is the second IP byte, 8 + 1.
        QCOMPARE(quint8(stored.at(9)), quint8(box->value()));

        // Empty and one byte either side of 28 are refused; counting(size, 40) differs from the
        // shown values, so a wrong accept would show up in the spin box checked at the end.
        for (int size : {0, 27, 29}) {
            QVERIFY(!page.showBlock(counting(size, 40)));
            QByteArray block = counting(size);
            QVERIFY(!page.storeBlock(block));
            QCOMPARE(block, counting(size));
        }
        QCOMPARE(box->value(), int(quint8(stored.at(9))));
    }

    void remotePage()
    {
        WidgetEthRemote page;
        quint16 port = 0;
        // 9 is no valid mode, so a getter that wrote nothing would fail the check below.
        quint8 mode = 9;
        page.getPort(&port);
        page.getMode(&mode);
        // A fresh page reports the port box's minimum and the first combo item.
        QCOMPARE(port, quint16(1));
        QCOMPARE(mode, quint8(0));

        // Choosing a mode puts its default port in the field.
        auto *combo = child<QComboBox>(&page, "cbEthRemoteMode");
        auto *field = child<QSpinBox>(&page, "edEthRemotePort");
        const int defaults[] = {1, 5801, 7600};
        // The order covers a change into each mode, including back to 0, whose default is the
        // box's minimum of 1.
        for (int index : {1, 2, 0, 2}) {
            combo->setCurrentIndex(index);
            QCOMPARE(field->value(), defaults[index]);
        }
        field->setValue(1234);
        // QComboBox emits no change when the index is unchanged, so the user's port survives.
        combo->setCurrentIndex(2); // already selected: nothing changes
        QCOMPARE(field->value(), 1234);

        // The board's mode first, then its port, whatever was selected before.
        for (int before : {0, 1, 2}) {
            // From 0 or 2, setMode(1) puts 5801 in the field and setPort then replaces it; from 1
            // the mode call changes nothing.
            combo->setCurrentIndex(before);
            page.setMode(1);
            page.setPort(6000);
            page.getPort(&port);
            QCOMPARE(port, quint16(6000));
        }
        // 0 lies below the box's minimum, so the field clamps to 1.
        page.setPort(0);
        QCOMPARE(field->value(), 1);
    }

    // The 7-byte form keeps its port in bytes 5-6, the 8-byte form in 6-7
    // with its byte 5 written back as read; both little-endian.
    void remoteBlockLayout_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("7 bytes") << QByteArray::fromHex("02c0a80105e21c") << QByteArray::fromHex("01c0a8010ad204");
        QTest::newRow("8 bytes") << QByteArray::fromHex("02c0a80105aae21c") << QByteArray::fromHex("01c0a8010aaad204");
    }

    void remoteBlockLayout()
    {
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, expected);
        WidgetEthRemote page;
        QVERIFY(page.showBlock(block));
        QCOMPARE(child<QComboBox>(&page, "cbEthRemoteMode")->currentIndex(), 2);
        QCOMPARE(child<QSpinBox>(&page, "edEthRemoteIp04")->value(), 5);
        QCOMPARE(child<QSpinBox>(&page, "edEthRemotePort")->value(), 0x1ce2); // 7394
        // The user picks TCP (port 5801), the last address byte 10, then port 1234.
        child<QComboBox>(&page, "cbEthRemoteMode")->setCurrentIndex(1);
        // Picking TCP replaces the board's 7394 with that mode's default.
        QCOMPARE(child<QSpinBox>(&page, "edEthRemotePort")->value(), 5801);
        typeInto(child<QSpinBox>(&page, "edEthRemoteIp04"), QStringLiteral("10"));
        typeInto(child<QSpinBox>(&page, "edEthRemotePort"), QStringLiteral("1234"));
        QByteArray stored = block;
        // The store starts from a copy of the shown block, so the 8-byte form's byte 5 keeps its
        // aa.
        QVERIFY(page.storeBlock(stored));
        QCOMPARE(stored.toHex(' '), expected.toHex(' '));
    }

    // A mode the box has no item for selects none and is written back as read;
    // a block of another size is refused.
    void remoteBadInput()
    {
        WidgetEthRemote page;
        const QByteArray block = QByteArray::fromHex("05c0a80105e21c");
        QVERIFY(page.showBlock(block));
        // Mode 5 has no item, so the combo shows no selection.
        QCOMPARE(child<QComboBox>(&page, "cbEthRemoteMode")->currentIndex(), -1);
        QCOMPARE(child<QSpinBox>(&page, "edEthRemotePort")->value(), 7394);
        QByteArray stored = block;
        // With nothing edited, the unknown mode 5 and every other byte come back unchanged.
        QVERIFY(page.storeBlock(stored));
        QCOMPARE(stored, block);
        typeInto(child<QSpinBox>(&page, "edEthRemotePort"), QStringLiteral("70000"));
        QVERIFY(child<QSpinBox>(&page, "edEthRemotePort")->value() <= 65535);
        // Neither 7 nor 8 bytes; 28, the local page's size, is refused too.
        for (int size : {6, 9, 28}) {
            QByteArray other = counting(size);
            QVERIFY(!page.showBlock(other));
            QVERIFY(!page.storeBlock(other));
            QCOMPARE(other, counting(size));
        }
    }

    // Shown with at most 31 characters, saved into the first 32 bytes only,
    // cut after the last whole UTF-8 character that fits; the bytes after the
    // ending 0 are untouched.
    void tagBlockLayout_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("saved");
        // Forty ASCII digits, longer than the 31 characters the field holds.
        const QByteArray forty = QByteArray("0123456789").repeated(4);
        QTest::newRow("40 ASCII, 58 bytes") << 58 << forty << QString::fromLatin1(forty.left(31)) << forty.left(31);
        // Here the 32 bytes carry no 0, and still only 31 characters are shown and saved.
        QTest::newRow("40 ASCII, 32 bytes, no 0") << 32 << forty.left(32) << QString::fromLatin1(forty.left(31))
                                                  << forty.left(31);
        QTest::newRow("short") << 32 << utf8("Cockpit") << QStringLiteral("Cockpit") << utf8("Cockpit");
        // 20 two-byte characters: 40 bytes, cut at 30 (15 whole characters).
        const QByteArray twoByte = QByteArray("\xc3\xa9").repeated(20);
        // All 20 characters fit the field's 31, so all are shown, yet the save keeps 30 bytes
        // because the next character would reach byte 32.
        QTest::newRow("two-byte, 58 bytes") << 58 << twoByte << QString(20, QChar(0xe9)) << twoByte.left(30);
        // "a" then three-byte characters: the 31st byte would be the middle of one.
        const QByteArray threeByte = "a" + QByteArray("\xe2\x82\xac").repeated(12);
        // One byte plus ten three-byte characters is exactly 31 bytes, so the cut lands on a
        // character boundary.
        QTest::newRow("three-byte") << 58 << threeByte << QStringLiteral("a") + QString(12, QChar(0x20ac))
                                    << threeByte.left(31);
        const QByteArray cutInside = "ab" + QByteArray("\xe2\x82\xac").repeated(12);
        // Two bytes plus nine characters make 29; a tenth would end at byte 32, past the 31
        // allowed, so the cut falls at 29.
        QTest::newRow("cut inside a character") << 58 << cutInside << QStringLiteral("ab") + QString(12, QChar(0x20ac))
                                                << cutInside.left(29);
        // Bytes that are no UTF-8 show as U+FFFD and are saved as such.
        QTest::newRow("invalid UTF-8") << 32 << QByteArray("\xff\xfe" "AB\x80") << QStringLiteral("\ufffd\ufffdAB\ufffd")
                                       << QByteArray("\xef\xbf\xbd\xef\xbf\xbd" "AB\xef\xbf\xbd");
    }

    void tagBlockLayout()
    {
        QFETCH(int, size);
        QFETCH(QByteArray, text);
        QFETCH(QString, shown);
        QFETCH(QByteArray, saved);
        // The 0xaa filler marks the tail bytes, so any write past the ending 0 shows up.
        QByteArray block(size, '\xaa');
        block.replace(0, qMin(text.size(), qsizetype(size)), text.left(size));
        // A text as long as the block gets no 0, as in the 32-byte row with no ending.
        if (text.size() < size)
            block[text.size()] = '\0';
        WidgetTagUser page;
        QVERIFY(page.showBlock(block));
        QCOMPARE(child<QLineEdit>(&page, "edUserTag")->text(), shown);
        QByteArray stored = block;
        QVERIFY(page.storeBlock(stored));
        // The saved text, then one 0, then the block's own tail; in a 32-byte block with 31 saved
        // the tail is empty.
        QCOMPARE(stored.left(saved.size()), saved);
        QCOMPARE(stored.at(saved.size()), '\0');
        QCOMPARE(stored.mid(saved.size() + 1).toHex(' '), block.mid(saved.size() + 1).toHex(' '));
        // Decoding up to the 0 and encoding again gives the same bytes, so no cut leaves half a
        // character.
        QVERIFY(QString::fromUtf8(stored.constData()).toUtf8() == saved);
    }

    void tagSetterAndGetter()
    {
        WidgetTagUser page;
        auto *field = child<QLineEdit>(&page, "edUserTag");
        // A byte array with no 0 is read to its end and no further.
        const quint8 noEnd[4] = {'a', 'b', 'c', 'd'};
        // Without a 0 in the four bytes, the text stops at the array's end.
        page.setTag(QByteArrayView::fromArray(noEnd), 31);
        QCOMPARE(field->text(), QStringLiteral("abcd"));
        // The length limit also becomes the field's maxLength.
        page.setTag("Overhead panel", 8);
        QCOMPARE(field->text(), QStringLiteral("Overhead"));
        QCOMPARE(field->maxLength(), 8);
        // Never between the two halves of a character outside the BMP.
        page.setTag("ab\xf0\x9f\x9b\xab", 3);
        QCOMPARE(field->text(), QStringLiteral("ab"));

        page.setTag("Radio", 31);
        char out[8];
        std::memset(out, 'x', sizeof out);
        // A null buffer and a size of 0 write nothing; from size 1 on, getTag writes at most size
        // bytes with the ending 0 among them, cutting the text to fit, and leaves the rest of the
        // buffer as it was.
        page.getTag(nullptr, 8);
        page.getTag(out, 0);
        QCOMPARE(QByteArray(out, 8), QByteArray(8, 'x'));
        page.getTag(out, 1);
        QCOMPARE(QByteArray(out, 8), QByteArray("\0xxxxxxx", 8));
        page.getTag(out, 4);
        QCOMPARE(QByteArray(out, 8), QByteArray("Rad\0xxxx", 8));
        page.getTag(out, 8);
        QCOMPARE(QByteArray(out, 8), QByteArray("Radio\0xx", 8));

        // The accepted sizes are 32 and 58; these bracket them, and each refused block keeps its
        // bytes while the field keeps "Radio".
        for (int size : {0, 31, 33, 57, 59}) {
            QByteArray block = counting(size, 65);
            QVERIFY(!page.showBlock(block));
            QVERIFY(!page.storeBlock(block));
            QCOMPARE(block, counting(size, 65));
        }
        QCOMPARE(field->text(), QStringLiteral("Radio"));
    }
};

// QTEST_MAIN builds the application object that the widgets need.
QTEST_MAIN(TstBoardPages)
#include "tst_boardpages.moc"
