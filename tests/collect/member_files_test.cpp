#include "collect/member_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "test_folder.h"
#include "text/gbk.h"

namespace zelvor {
namespace {

namespace fs = std::filesystem;
using collect_testing::FileBytes;

// Runs fn in a child process and answers what it returned: faults set up there (mounts in a
// mount namespace of its own, system-call filters) vanish with it whatever happens.
std::string InChild(const std::function<std::string()>& fn) {
    int ends[2];
    if (pipe(ends) != 0) {
        return "pipe failed";
    }
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        std::string report = fn();
        _exit(write(ends[1], report.data(), report.size()) == std::ssize(report) ? 0 : 1);
    }
    close(ends[1]);
    std::string report;
    std::array<char, 4096> chunk;
    for (ssize_t n; (n = read(ends[0], chunk.data(), chunk.size())) > 0;) {
        report.append(chunk.data(), static_cast<size_t>(n));
    }
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? report : "child failed";
}

// Makes dir a tmpfs of 64 KiB filled to the last byte but for what files (paths below dir)
// already hold; "skip" without the right to mount. Call in a child.
std::string FillAFreshDisk(const fs::path& dir, const std::map<std::string, std::string>& files) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
        return "skip";
    }
    for (const auto& [name, bytes] : files) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    int filler = open((dir / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    close(filler);
    return {};
}

// Mounts a full tmpfs and a read-only one below dir, each holding an older export, and
// exports over both. One line a folder: its name, the message, and whether the older export
// and nothing else is still there; "skip" without the right to mount. Call in a child.
std::string ExportIntoFullAndReadOnlyFolders(const fs::path& dir,
                                             const std::vector<MemberRecord>& records) {
    const std::array<const char*, 2> folders{"full", "read-only"};
    for (const char* name : folders) {
        fs::create_directories(dir / name);
    }
    if (FillAFreshDisk(dir / "full", {{"export.txt", "old"}}) == "skip" ||
        mount("tmpfs", (dir / "read-only").c_str(), "tmpfs", 0, "size=64k") != 0) {
        return "skip";
    }
    std::ofstream(dir / "read-only" / "export.txt", std::ios::binary) << "old";
    mount(nullptr, (dir / "read-only").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);

    std::string report;
    for (const char* name : folders) {
        fs::path target = dir / name / "export.txt";
        std::string message =
            ExportMembers(target.string(), records, ExportFields::All, "---").message();
        size_t entries = std::distance(fs::directory_iterator(dir / name), {});
        bool kept = FileBytes(target) == "old" && entries == (name == folders[0] ? 2u : 1u);
        report += std::string(name) + "\t" + message + "\t" + (kept ? "kept" : "lost") + "\n";
    }
    return report;
}

// fn's answer, with close() of the next file it opens failing with EIO, as a network file
// system's may when the server finds the disk full; "skip" where no such filter may be set.
std::string WithFailingClose(const std::function<std::string()>& fn) {
    return InChild([&] {
        int next = open("/dev/null", O_RDONLY);  // the lowest free descriptor, opened next
        close(next);
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(next), 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                       prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0
                   ? fn()
                   : std::string("skip");
    });
}

class MemberFilesTest : public collect_testing::FolderTest {
  protected:
    MemberFilesTest() : FolderTest("files") {}
    const std::vector<MemberRecord> records_{
        {1, "张三", "/home/main?un=a", "111"},
        {2, "李四😀", "/home/main?un=b", ""},
        {3, "a&b", "/home/main?un=c", "333"},
    };
};

TEST_F(MemberFilesTest, RealtimeFileFailuresNameTheFileAndTheCause) {
    fs::create_symlink("/dev/full", dir_ / kNicknameFileName);
    Result<std::unique_ptr<RealtimeFile>> full =
        RealtimeFile::Open((dir_ / kNicknameFileName).string());
    ASSERT_TRUE(full.ok()) << full.status().message();
    EXPECT_EQ(full.value()->AppendWhole("甲\r\n").message(),
              "写入 " + (dir_ / kNicknameFileName).string() + " 失败：磁盘空间不足");

    std::ofstream(dir_ / "plain-file") << "x";
    const std::string blocked = (dir_ / "plain-file" / kNicknameFileName).string();
    EXPECT_EQ(RealtimeFile::Open(blocked).status().message(),
              "无法打开保存文件 " + blocked + "：路径中有一部分不是文件夹");
}

TEST_F(MemberFilesTest, ExportWritesEachKindInListOrder) {
    struct Case {
        ExportFields fields;
        std::string separator;
        std::string text;
    };
    const Case cases[] = {
        {ExportFields::Nicknames, "---", "张三\r\n李四😀\r\na&b\r\n"},
        {ExportFields::UserIds, "---", "111\r\n333\r\n"},
        {ExportFields::All, "---", "张三---111\r\n李四😀---\r\na&b---333\r\n"},
        {ExportFields::All, "|", "张三|111\r\n李四😀|\r\na&b|333\r\n"},
    };
    fs::path target = dir_ / "export.txt";
    std::ofstream(target) << "an older, longer export that must be replaced whole";
    for (const Case& c : cases) {
        ASSERT_EQ(ExportMembers(target.string(), records_, c.fields, c.separator).message(), "");
        EXPECT_EQ(FileBytes(target), Utf8ToGbk(c.text));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(MemberFilesTest, FailedExportLeavesNothingBehind) {
    std::string message =
        ExportMembers((dir_ / "missing" / "x.txt").string(), records_, ExportFields::All, "---")
            .message();
    EXPECT_NE(message.find("无法写入"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(MemberFilesTest, AFailedCloseIsReportedWithItsOwnCause) {
    const std::string target = (dir_ / "export.txt").string();
    // Held open, the converter keeps the files its modules come from loaded, so the next file
    // the export opens is its own.
    iconv_t loaded = iconv_open("GB18030", "UTF-8");
    std::string message = WithFailingClose(
        [&] { return ExportMembers(target, records_, ExportFields::All, "---").message(); });
    iconv_close(loaded);
    if (message == "skip") {
        GTEST_SKIP() << "no seccomp filter here";
    }
    EXPECT_EQ(message, "导出到 " + target + " 失败：读写出错（Input/output error）");
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(MemberFilesTest, AWriteThatFailsHalfwayIsTakenBackToTheLastWholeLine) {
    const std::string before = Utf8ToGbk("甲\r\n");
    std::string report = InChild([&] {
        if (FillAFreshDisk(dir_, {{kNicknameFileName, before}}) == "skip") {
            return std::string("skip");
        }
        // More than the page the file already has: part of it fits, then the disk is full.
        std::string many;
        for (int i = 0; i < 2000; ++i) {
            many += Utf8ToGbk("一个很长的呢称\r\n");
        }
        Result<std::unique_ptr<RealtimeFile>> file =
            RealtimeFile::Open((dir_ / kNicknameFileName).string());
        Status saved = file.ok() ? file.value()->AppendWhole(many) : file.status();
        return (saved.ok() ? "saved\t" : "failed\t") + saved.message() + "\t" +
               FileBytes(dir_ / kNicknameFileName);
    });
    if (report == "skip") {
        GTEST_SKIP() << "no right to mount a tmpfs here";
    }
    const std::string path = (dir_ / kNicknameFileName).string();
    EXPECT_EQ(report, "failed\t写入 " + path + " 失败：磁盘空间不足\t" + before);
}

// On a full disk the list of what is missing cannot be written: it fails aloud and leaves no
// empty file to say that nothing is missing, nor touches one that already lists something.
TEST_F(MemberFilesTest, AnUnfinishedListThatCannotBeWrittenLeavesNoEmptyFile) {
    const std::string older = Utf8ToGbk("《甲》第3页\r\n");
    std::string report = InChild([&] {
        if (FillAFreshDisk(dir_, {{"older/" + std::string(kUnfinishedFileName), older}}) ==
            "skip") {
            return std::string("skip");
        }
        std::string lines;
        for (const fs::path& folder : {dir_, dir_ / "older"}) {
            const std::string heading(5000, 'x');  // more than the disk's last free bytes
            lines +=
                SaveUnfinished(folder.string(), heading, {"《乙》第1页"}).message() + "\t" +
                (fs::exists(folder / kUnfinishedFileName) ? FileBytes(folder / kUnfinishedFileName)
                                                          : "none") +
                "\n";
        }
        return lines;
    });
    if (report == "skip") {
        GTEST_SKIP() << "no right to mount a tmpfs here";
    }
    const std::string fresh = (dir_ / kUnfinishedFileName).string();
    const std::string kept = (dir_ / "older" / kUnfinishedFileName).string();
    EXPECT_EQ(report, "写入 " + fresh + " 失败：磁盘空间不足\tnone\n" + "写入 " + kept +
                          " 失败：磁盘空间不足\t" + older + "\n");
}

TEST_F(MemberFilesTest, ExportIntoAFullDiskOrAReadOnlyFolderKeepsTheOlderFile) {
    std::string report = InChild([&] { return ExportIntoFullAndReadOnlyFolders(dir_, records_); });
    if (report == "skip") {
        GTEST_SKIP() << "no right to mount a tmpfs here";
    }
    std::string target = (dir_ / "full" / "export.txt").string();
    std::string readOnly = (dir_ / "read-only" / "export.txt").string();
    EXPECT_EQ(report, "full\t导出到 " + target + " 失败：磁盘空间不足\tkept\n" +
                          "read-only\t无法写入 " + readOnly + "：磁盘是只读的\tkept\n");
}

TEST_F(MemberFilesTest, ExportNeverReplacesAFolderOrADevice) {
    fs::create_directory(dir_ / "folder");
    std::vector<fs::path> targets{dir_ / "folder"};
    // A node like /dev/full; only root may make one.
    if (mknod((dir_ / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
        targets.push_back(dir_ / "full");
    }
    for (const fs::path& target : targets) {
        auto before = fs::status(target).type();
        EXPECT_EQ(ExportMembers(target.string(), records_, ExportFields::All, "---").message(),
                  "无法写入 " + target.string() + "：这不是普通文件");
        EXPECT_EQ(fs::status(target).type(), before) << target;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()),
              std::ssize(targets));
}

}  // namespace
}  // namespace zelvor
