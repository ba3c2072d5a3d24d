#pragma once

// Emulated boards plugged into the simulated HID folder of a USB test, in
// this process, each on a thread of its own.

#include "emulators/boards/EmulatedBoard.h"

#include <functional>
#include <memory>
#include <vector>

class UsbTestBoards
{
public:
    using Configure = std::function<void(EmulatedBoard::Options &)>;

    UsbTestBoards(const QString &folder, quint16 model, const QString &product)
        : m_folder(folder), m_model(model), m_product(product)
    {
    }

    // A board of the model (its serial is its name) plugged in as `name`;
    // null when it could not be.
    EmulatedBoard *plug(const QString &name, const Configure &configure = {})
    {
        EmulatedBoard::Options options;
        options.model = m_model;
        options.transport = EmulatedBoard::Usb;
        options.serial = name;
        options.usb.folder = m_folder;
        options.usb.name = name;
        options.usb.manufacturer = QStringLiteral("Velmora");
        options.usb.product = m_product;
        if (configure)
            configure(options);
        auto board = std::make_unique<EmulatedBoard>(options);
        board->start();
        if (!board->waitUp(5000))
            return nullptr;
        m_boards.push_back(std::move(board));
        return m_boards.back().get();
    }

    static void unplug(EmulatedBoard *board) { QMetaObject::invokeMethod(board->link(), &BoardLink::drop); }
    static void plugAgain(EmulatedBoard *board) { QMetaObject::invokeMethod(board->link(), &BoardLink::announce); }

    QString path(const QString &name) const { return m_folder + QLatin1Char('/') + name; }
    // Every board unplugged and gone.
    void clear() { m_boards.clear(); }

private:
    QString m_folder;
    quint16 m_model;
    QString m_product;
    std::vector<std::unique_ptr<EmulatedBoard>> m_boards;
};
