#pragma once

#include <QString>

// Deleting recordings and the folders they leave empty, never above the recordings'
// root.

// A path that is already gone counts as deleted.
bool TryDeleteFile(const QString& path);
// Removes `folder` (given with a trailing "/") and its parents while they are empty,
// never climbing above `root` and never touching a folder outside it.
void TryRemoveDir(QString folder, const QString& root);
// Removes every folder below and including `folder` that holds nothing but empty folders
// and THUMBS.DB files; returns whether `folder` itself went. Stays on the file system of
// `folder` and never follows a link.
bool RemoveEmpryDir_Exec(const QString& folder);
// Why the empty-folder sweep must not run on this root (the top of the file system or
// the home folder, whatever the spelling); empty when it may.
QString SweepRefusal(const QString& root);
