/*
 * Keeps a reading list as one JSON object and reads it back. Saving replaces the file as a whole;
 * loading gives either a complete list or nothing. Rows that had not ended come back as waiting,
 * so a list cut off midway can go on.
 */
#include "liststore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
// A file of another layout is not read: its rows could mean other things.
constexpr int layout = 1;

QJsonObject rowObject(const ListRow &row)
{
    // States and failure kinds are stored as their enum numbers, so reordering either enum changes
    // what existing files mean unless the layout number changes too. The percent and the failure's
    // detail are not kept.
    QJsonObject object{{"doi", row.doi},     {"state", int(row.state)}, {"first", row.firstMirror},
                       {"tried", row.tried}, {"mirror", row.mirror},    {"path", row.path}};
    if (row.state == RowState::Failed) {
        object.insert("kind", int(row.failure.kind));
        object.insert("status", row.failure.httpStatus);
        object.insert("seconds", row.failure.seconds);
    }
    return object;
}

bool isKnownState(int state)
{
    return state >= int(RowState::Waiting) && state <= int(RowState::Failed);
}

std::optional<ListRow> rowFrom(const QJsonObject &object)
{
    ListRow row;
    row.doi = object.value("doi").toString();
    // The default of -1 makes a missing state fail the check; a default of 0 would pass as
    // Waiting.
    const int state = object.value("state").toInt(-1);
    if (row.doi.isEmpty() || !isKnownState(state))
        return std::nullopt;
    row.state = RowState(state);
    if (!row.hasEnded())
        row.state = RowState::Waiting; // it was cut off: asked again
    row.firstMirror = object.value("first").toInt();
    row.tried = object.value("tried").toInt();
    row.mirror = object.value("mirror").toInt(-1);
    row.path = object.value("path").toString();
    if (row.state == RowState::Failed) {
        const int kind = object.value("kind").toInt();
        // Stopped is the highest kind accepted: one added after it in the enum would make loading
        // refuse the list.
        if (kind < 0 || kind > int(FailureKind::Stopped))
            return std::nullopt;
        row.failure = {FailureKind(kind), object.value("status").toInt(),
                       object.value("seconds").toInt()};
    }
    return row;
}
} // namespace

bool storeList(const QString &file, const ListSnapshot &list)
{
    QJsonArray rows;
    for (const ListRow &row : list.rows)
        rows.append(rowObject(row));
    const QJsonObject object{{"layout", layout},
                             {"folder", list.folder},
                             {"naming", list.naming == ListNaming::ByLink ? "link" : "doi"},
                             {"rows", rows}};
    // QSaveFile writes to a temporary file and renames it on commit(). With the fallback off,
    // open() fails where no such file can be made, rather than overwriting the old list in place.
    QSaveFile out(file);
    out.setDirectWriteFallback(false);
    return out.open(QIODevice::WriteOnly) &&
           out.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) >= 0 && out.commit();
}

std::optional<ListSnapshot> loadList(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Text that is not JSON ends as an empty object, whose layout reads as 0 and is refused below.
    const QJsonObject object = QJsonDocument::fromJson(in.readAll()).object();
    if (object.value("layout").toInt() != layout)
        return std::nullopt;
    ListSnapshot list;
    list.folder = object.value("folder").toString();
    list.naming =
        object.value("naming").toString() == "link" ? ListNaming::ByLink : ListNaming::ByDoi;
    for (const QJsonValue &value : object.value("rows").toArray()) {
        const std::optional<ListRow> row = rowFrom(value.toObject());
        if (!row)
            return std::nullopt;
        list.rows << *row;
    }
    return list;
}
