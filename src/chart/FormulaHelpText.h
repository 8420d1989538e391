#pragma once

#include <QStringList>

// The formula editor's help: blocks separated by empty lines, each starting with its
// headword, a blank and a short caption, followed by usage and example lines.
const QStringList& FormulaHelpLines();
// The block whose first line starts with name and a blank (case-insensitive), at most
// 101 lines; empty when no block has that headword.
QStringList FormulaHelpBlock(const QString& name);
