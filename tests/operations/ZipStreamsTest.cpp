#include "operations/ZipStreams.h"

#include "platform/PathCodec.h"
#include "platform/UniqueFd.h"
#include "support/TempTree.h"

#include <QRandomGenerator>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

namespace {

struct File {
    QByteArray name;
    QByteArray contents;
};

// The archive ZipWriter makes of `files`, in that order, held in memory.
QByteArray zipOf(const QList<File>& files) {
    QByteArray archive;
    const ZipWriteCall append = [&archive](int, const void* data, size_t length) {
        archive.append(static_cast<const char*>(data), qsizetype(length));
        return ssize_t(length);
    };
    Result<ZipWriter> writer = ZipWriter::open(-1, append, u"in-memory.zip"_s);
    if (!writer) {
        ADD_FAILURE() << writer.error().description.toStdString();
        return {};
    }
    for (const File& file : files) {
        ZipWriter::Entry entry;
        entry.name = file.name;
        entry.mode = S_IFREG | 0644;
        entry.size = file.contents.size();
        EXPECT_TRUE(writer->addHeader(entry).has_value());
        EXPECT_TRUE(writer->addData(file.contents).has_value());
    }
    EXPECT_TRUE(writer->finish().has_value());
    return archive;
}

// Where the deflated data of the entry named `name` starts in `archive`, or -1: after its local header,
// which holds the first copy of the name (30 bytes, the name, then the extra fields, whose length is the
// last field of those 30 bytes).
qsizetype dataOffsetOf(const QByteArray& archive, const QByteArray& name) {
    const qsizetype header = archive.indexOf(name) - 30;
    if (header < 0 || archive.mid(header, 4) != "PK\x03\x04")
        return -1;
    const auto field = [&](qsizetype at) {
        return qsizetype(quint8(archive[header + at])) | qsizetype(quint8(archive[header + at + 1])) << 8;
    };
    if (field(26) != name.size())
        return -1;
    return header + 30 + name.size() + field(28);
}

// The contents of every file in the archive at `path`, in the order ZipReader gives them.
QList<QByteArray> readAll(const QString& path) {
    const UniqueFd fd(::open(PathCodec::encode(path).constData(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(fd.isValid());
    ZipReader::Outcome<ZipReader> reader = ZipReader::open(fd.get());
    if (!reader) {
        ADD_FAILURE() << reader.error().toStdString();
        return {};
    }
    QList<QByteArray> contents;
    for (;;) {
        const ZipReader::Outcome<std::optional<ZipReader::Header>> header = reader->next();
        EXPECT_TRUE(header.has_value()) << header.error().toStdString();
        if (!header || !*header)
            return contents;
        QByteArray read;
        for (;;) {
            const ZipReader::Outcome<QByteArrayView> block = reader->readBlock();
            EXPECT_TRUE(block.has_value()) << block.error().toStdString();
            if (!block || block->isEmpty())
                break;
            read += *block;
        }
        contents.append(read);
    }
}

} // namespace

// ZipReader has libarchive read the file in blocks of 256 KiB (the block size of ZipStreams.cpp). When an
// entry's deflated data begins on the last byte of a block, libarchive inflates that one byte alone, which
// yields nothing yet (no deflate stream gives a byte of output from its first byte); the entry's contents
// follow from the next block. A random first entry fills the block, and the length of its name moves the
// second entry's data to exactly that byte.
TEST(ZipStreams, AnEntryWhoseDataStraddlesAReadBlockIsReadWhole) {
    constexpr qsizetype readBlockSize = 256 * 1024;
    QByteArray noise(readBlockSize - 8 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    QByteArray lines;
    for (int line = 0; line < 1000; ++line)
        lines += "line " + QByteArray::number(line) + '\n';
    const QByteArray straddling = "straddling.txt";

    const auto files = [&](qsizetype fillerNameLength) {
        return QList<File>{{QByteArray(fillerNameLength, 'f'), noise}, {straddling, lines}};
    };
    const qsizetype unshifted = dataOffsetOf(zipOf(files(1)), straddling);
    ASSERT_GT(unshifted, 0);
    const qsizetype shift = readBlockSize - 1 - unshifted;
    ASSERT_GT(shift, 0);
    ASSERT_LT(shift, 60000); // a name's length fits in 16 bits
    const QByteArray archive = zipOf(files(1 + shift));
    ASSERT_EQ(dataOffsetOf(archive, straddling), readBlockSize - 1);

    test::TempTree tree;
    tree.write(u"in.zip"_s, archive);
    const QList<QByteArray> read = readAll(tree.path(u"in.zip"_s));
    ASSERT_EQ(read.size(), 2);
    // Byte counts first: a failure shows them, not the noise.
    EXPECT_EQ(read[0].size(), noise.size());
    EXPECT_EQ(read[1].size(), lines.size());
    EXPECT_TRUE(read[0] == noise);
    EXPECT_TRUE(read[1] == lines);
}
