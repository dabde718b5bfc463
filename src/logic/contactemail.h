#pragma once

#include <QString>

// Why a contact address, as typed, is none to show under "请联系：", in plain
// Chinese; empty when it will do: a name, "@", a domain with a dot, no white
// space. White space around it is not counted.
QString contactEmailProblem(const QString &typed);
