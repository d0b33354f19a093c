// The side a results file stands for in a comparison, as the run's end and
// `orvanta-cli changes` both take it: a record that is there, missing, cannot
// be read, is written for another file, or names an earlier run whose record
// cannot be read.
#include "collections/ComparedSides.h"
#include "collections/TRunRecorder.h"
#include "results/TResultsFile.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

const QString kList = QStringLiteral("https://r/sro/78/member/list");

class ComparedSidesTest : public testing::Test {
public:
    QString path(const QString& name) const { return QDir(m_folder.path()).absoluteFilePath(name); }

    // A results file with one member, and the record its run left: the list
    // read to the end, the SRO's name, the earlier files it continues.
    void writeRun(const QString& name, int member, const QStringList& continues) const {
        TResultsFile results(path(name));
        TResultsRow row;
        row[ResultsColumns::Sro] = QStringLiteral("СРО «Альфа»");
        row[ResultsColumns::Link] = QStringLiteral("https://r/member/%1").arg(member);
        results.writeRow(row);
        results.close();
        TRunRecorder recorder(path(name), {kList}, continues, QDateTime::currentDateTime(), [](const QString&) {});
        recorder.sroSeen(kList, row[ResultsColumns::Sro]);
        recorder.addressFinished(kList, true);
        recorder.ended(QDateTime::currentDateTime(), 1, 0);
    }

    void overwrite(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QString shown(const QString& name) const { return QDir::toNativeSeparators(path(name)); }

    QTemporaryDir m_folder;
};

TEST_F(ComparedSidesTest, AFileStandsForItsCollectionOnlyWhereItsOwnRecordSaysSo) {
    const struct TCase {
        const char* name;
        std::function<void(const ComparedSidesTest&)> arrange;
        // The files the side stands for, and whether the records say which
        // lists were read to the end.
        QStringList files;
        bool covered;
        QString reasonHas;
        QString noteHas;
    } cases[] = {
        {"its record: the whole collection, the earlier run's file first",
         [](const ComparedSidesTest& test) {
             test.writeRun("data1.csv", 1, {});
             test.writeRun("data2.csv", 2, {"data1.csv"});
         },
         {"data1.csv", "data2.csv"}, true, {}, {}},
        {"no record: the file alone",
         [](const ComparedSidesTest& test) {
             test.writeRun("data2.csv", 2, {});
             QFile::remove(test.path("data2.run.txt"));
         },
         {"data2.csv"}, false, "data2.run.txt не найден", {}},
        {"a record that cannot be read: the file alone",
         [](const ComparedSidesTest& test) {
             test.writeRun("data2.csv", 2, {});
             test.overwrite("data2.run.txt", "not a record\n");
         },
         {"data2.csv"}, false, "не прочитан", {}},
        {"a record written for another file: the file alone",
         [](const ComparedSidesTest& test) {
             test.writeRun("data9.csv", 9, {});
             test.writeRun("data2.csv", 2, {});
             QFile::remove(test.path("data2.run.txt"));
             QFile::copy(test.path("data9.run.txt"), test.path("data2.run.txt"));
         },
         {"data2.csv"}, false, "написан для data9.csv", {}},
        {"an earlier run's record that cannot be read: the whole collection, that run's lists not read",
         [](const ComparedSidesTest& test) {
             test.writeRun("data1.csv", 1, {});
             test.writeRun("data2.csv", 2, {"data1.csv"});
             test.overwrite("data1.run.txt", "not a record\n");
         },
         {"data1.csv", "data2.csv"}, true, {}, "списки этого запуска не считаются прочитанными до конца"},
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.name);
        for (const QString& name : QDir(m_folder.path()).entryList(QDir::Files))
            QFile::remove(path(name));
        item.arrange(*this);

        const TComparedSide side = comparedSide(path("data2.csv"));
        QStringList files;
        for (const QString& file : item.files)
            files.append(shown(file));
        EXPECT_EQ(side.paths, files);
        EXPECT_EQ(side.coverage.has_value(), item.covered);
        if (item.reasonHas.isEmpty())
            EXPECT_TRUE(side.noCoverageReason.isEmpty()) << side.noCoverageReason.toStdString();
        else
            EXPECT_TRUE(side.noCoverageReason.contains(item.reasonHas)) << side.noCoverageReason.toStdString();
        if (item.noteHas.isEmpty())
            EXPECT_TRUE(side.notes.isEmpty()) << side.notes.join('\n').toStdString();
        else
            EXPECT_TRUE(side.notes.join('\n').contains(item.noteHas)) << side.notes.join('\n').toStdString();
        if (side.coverage)
            // The list is known by its address; it was read to the end by the
            // run whose record could be read.
            EXPECT_GE(side.coverage->listAt(kList), 0);
    }
}

TEST_F(ComparedSidesTest, TheChangesTableGoesBesideTheNewerFileNamedAfterBoth) {
    EXPECT_EQ(changesTablePath(path("data1.csv"), path("sub/data-7.csv")),
              QDir::toNativeSeparators(path("sub/changes-data1-data-7.xlsx")));
}

}  // namespace
