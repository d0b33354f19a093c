#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A small file system of the test's own (a tmpfs in a temporary folder), to
// fill up or to make read-only. Mounting takes root, as the tests have in CI;
// without it isMounted() is false and the test is skipped.
class TSmallDisk {
public:
    explicit TSmallDisk(int kilobytes);
    ~TSmallDisk();
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool isMounted() const { return m_mounted; }
    QString path(const QString& name) const { return m_folder.path() + QLatin1Char('/') + name; }
    // Every file there, hidden ones too.
    QStringList files() const;
    bool makeReadOnly();

private:
    QTemporaryDir m_folder;
    QByteArray m_options;
    bool m_mounted = false;
};
