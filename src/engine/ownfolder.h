#pragma once

#include <QString>

// A folder of the user's own: the user's, no link, and closed to everyone
// else (on Windows, where the user's profile keeps such folders: no link).
// Another user's folder, or a link into a shared one, would let others read
// or replace what the program writes there.
bool isOwnFolder(const QString &path);

// Makes `path` one of the user's own folders: the folders missing on the
// way are made closed to everyone else, and one already there that is the
// user's, and no link, is closed. False when it is not one then.
bool makeOwnFolder(const QString &path);
