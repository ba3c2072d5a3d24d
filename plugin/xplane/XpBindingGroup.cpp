#include "plugin/xplane/XpBindingGroup.h"

#include "plugin/xplane/XpCommands.h"
#include "plugin/xplane/XpDataRefs.h"
#include "service/core/VarCatalog.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

const char *const OverrideDataRefs[] = {
    nullptr,
    "sim/operation/override/override_joystick",
    "sim/operation/override/override_toe_brakes",
};

} // namespace

XpBindingGroup::XpBindingGroup(const XpGroupTable &table, quint16 firstId, quint16 lastId)
    : m_commands(XpCommands::Manager::instance()),
      m_dataRefs(XpDataRefs::Manager::instance()),
      m_table(table),
      m_first(firstId),
      m_last(lastId),
      m_rowIndex(size_t(lastId - firstId + 1), -1),
      m_sites(table.rows.size())
{
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const int id = table.rows[i].id + (table.relative ? firstId : 0);
        if (id < firstId || id > lastId)
            continue;
        m_rowIndex[size_t(id - firstId)] = int(i);
        m_sites[i].cell.assign(VarCatalog::row(id)->size, 0);
    }
}

const XpBinding *XpBindingGroup::binding(quint16 id) const
{
    if (id < m_first || id > m_last)
        return nullptr;
    const int row = m_rowIndex[size_t(id - m_first)];
    return row < 0 ? nullptr : &m_table.rows[size_t(row)];
}

XpBindingGroup::Site *XpBindingGroup::siteOf(quint16 id)
{
    const XpBinding *row = binding(id);
    return row ? &m_sites[size_t(row - m_table.rows.data())] : nullptr;
}

int XpBindingGroup::command(int &cell, const char *name)
{
    if (cell > 0)
        return cell;
    if (std::strchr(name, '/')) {
        m_commands->add(&cell, name);
    } else {
        const QByteArray whole = QByteArray(m_table.commandPrefix) + name + m_table.commandSuffix;
        m_commands->add(&cell, whole.constData());
    }
    return cell;
}

int XpBindingGroup::dataRef(int &cell, const XpBinding &row)
{
    m_dataRefs->add(&cell, row.dataRef, row.dataType, row.index, 0, false);
    return cell;
}

// The axis is the plug-in's from the first write on: nothing sets an override back.
void XpBindingGroup::takeOverride(int kind)
{
    if (kind <= NoOverride || kind > ToeBrakesOverride)
        return;
    int &cell = m_overrideCells[kind];
    m_dataRefs->add(&cell, OverrideDataRefs[kind], XplmTypeInt, -1, 0, true);
    if (m_dataRefs->getInt(cell) == 0)
        m_dataRefs->setInt(cell, 1);
}

const quint8 *XpBindingGroup::read(quint16 id)
{
    const XpBinding *row = binding(id);
    if (!row)
        return nullptr;
    Site &site = *siteOf(id);
    switch (row->read) {
    case XpRead::None:
        return nullptr;
    case XpRead::Zero:
        return site.cell.data();
    case XpRead::Float: {
        const float value = m_dataRefs->getFloat(dataRef(site.dataRef, *row));
        std::memcpy(site.cell.data(), &value, qMin(sizeof value, site.cell.size()));
        return site.cell.data();
    }
    }
    return nullptr;
}

bool XpBindingGroup::write(quint16 id, const quint8 *value)
{
    const XpBinding *row = binding(id);
    if (!row || !value || row->write == XpWrite::Refused)
        return false;
    Site &site = *siteOf(id);
    switch (row->write) {
    case XpWrite::Refused:
    case XpWrite::Accept:
        break;
    case XpWrite::Once:
        m_commands->once(command(site.command, row->command));
        break;
    case XpWrite::Press:
        if (value[0] == 1)
            m_commands->once(command(site.command, row->command));
        break;
    case XpWrite::Held:
        if (value[0] == 1 || value[0] == 3)
            m_commands->queue(command(site.command, row->command), value[0] == 1 ? -2 : -1);
        break;
    case XpWrite::Steps:
        m_commands->encoder(qFromLittleEndian<qint16>(value), command(site.command, row->command),
                            command(site.command2, row->command2));
        break;
    case XpWrite::HeadingSteps: m_dataRefs->adjustHeading(qFromLittleEndian<qint16>(value)); break;
    case XpWrite::HeadingSync: m_dataRefs->syncHeading(); break;
    case XpWrite::CourseSteps: m_dataRefs->adjustCourse(qFromLittleEndian<qint16>(value)); break;
    case XpWrite::CourseSync: m_dataRefs->syncCourse(); break;
    case XpWrite::CopilotCourseSteps: m_dataRefs->adjustCopilotCourse(qFromLittleEndian<qint16>(value)); break;
    case XpWrite::CopilotCourseSync: m_dataRefs->syncCopilotCourse(); break;
    case XpWrite::AltitudeSteps: m_dataRefs->adjustAltitude(qFromLittleEndian<qint16>(value)); break;
    case XpWrite::Axis: {
        float position = qFromLittleEndian<float>(value);
        // Not a number, or infinite: X-Plane keeps the axis where it is.
        if (!std::isfinite(position))
            break;
        takeOverride(row->arg);
        m_envelope.rangeFloat(position, row->minimum, row->maximum);
        m_dataRefs->setFloat(dataRef(site.dataRef, *row), position);
        break;
    }
    }
    return true;
}
