/*
 * Mounts a tmpfs of limited size over a temporary folder, so that a test can fill the disk or make
 * it read-only.
 */
#include "support/TSmallDisk.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>

TSmallDisk::TSmallDisk(int kilobytes) : m_options(QStringLiteral("size=%1k").arg(kilobytes).toLatin1()) {
    m_mounted =
        ::mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", 0, m_options.constData()) == 0;
}

// Before the temporary folder goes, which is empty again then.
TSmallDisk::~TSmallDisk() {
    // Detaching works even while a file there is still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
}

QStringList TSmallDisk::files() const { return QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden); }

bool TSmallDisk::makeReadOnly() {
    // The kernel refuses this while a file is open for writing.
    return ::mount(nullptr, QFile::encodeName(m_folder.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                   m_options.constData()) == 0;
}
