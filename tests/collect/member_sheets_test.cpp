// Spreadsheet exports, read back by another program's readers (Debian's Python, csv and openpyxl)
// and compared with the records field by field.

#include "collect/member_sheets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "collect/member_files.h"
#include "collect/member_pages.h"
#include "collect/run_ledger.h"
#include "collect/user_id.h"
#include "collector_harness.h"
#include "forum_pages.h"
#include "text/gbk.h"

namespace zelvor {
namespace {

using collect_testing::CollectorTest;
using collect_testing::FileBytes;
using nlohmann::json;
namespace fs = std::filesystem;

// Prints the file as JSON: {"rows": [...]} for a CSV (every field text), and for a workbook its
// sheet names, frozen cell and filter range too, each cell a string, a number or null.
constexpr std::string_view kReader = R"(
import csv, json, sys
path = sys.argv[1]
if path.endswith(".csv"):
    with open(path, encoding="utf-8-sig", newline="") as f:
        print(json.dumps({"rows": list(csv.reader(f))}))
else:
    import openpyxl
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    print(json.dumps({"sheets": book.sheetnames, "freeze": sheet.freeze_panes,
                      "filter": sheet.auto_filter.ref,
                      "rows": [list(row) for row in sheet.iter_rows(values_only=True)]}))
)";

// Writes the reader script beside the file, runs it with /usr/bin/python3 through popen and
// gathers everything it prints in 64 KiB reads. The exit status must be 0, and the output is shown
// if it is not. The JSON is parsed with exceptions off, so unreadable output gives a discarded
// value instead of throwing.
json ReadBack(const fs::path& path) {
    const fs::path script = path.parent_path() / "read_back.py";
    // The temporary stream is flushed and closed at the end of this statement, so the script is
    // complete before python3 starts; each call overwrites it.
    std::ofstream(script) << kReader;
    std::string out;
    std::FILE* pipe =
        popen(("/usr/bin/python3 " + script.string() + " " + path.string()).c_str(), "r");
    char buffer[65536];
    for (size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    // A pipe that never opened counts as status -1, so the expectation fails and does not pass
    // silently.
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    EXPECT_EQ(status, 0) << out;
    return json::parse(out, nullptr, false);
}

// What a workbook's row holds for the record: nothing where the pages showed nothing.
json WorkbookRow(const MemberRecord& r, std::string_view root) {
    // Empty text and a level of 0 become null, because a blank workbook cell reads back as None.
    // The 13 entries follow the header's columns A to M.
    const auto text = [](const std::string& s) { return s.empty() ? json() : json(s); };
    const auto number = [](std::optional<long long> n) { return n ? json(*n) : json(); };
    return json::array(
        {text(r.forum), r.number, text(r.userName), text(r.nickname), text(r.shownNickname),
         text(PortraitOf(r.homeLink)), HomePageUrl(root, r), text(r.userId),
         number(r.level > 0 ? std::optional<long long>(r.level) : std::nullopt),
         number(r.experience), number(r.threads), number(r.featuredThreads), text(r.joinTime)});
}

// The same row in a CSV: every field text, empty where there is nothing.
json CsvRow(const json& workbookRow) {
    // csv.reader yields only strings, so null becomes "" and a number becomes its JSON text; for
    // example experience 98765 becomes "98765".
    json row = json::array();
    for (const json& field : workbookRow) {
        row.push_back(field.is_null() ? "" : field.is_string() ? field : json(field.dump()));
    }
    return row;
}

class MemberSheetsTest : public CollectorTest {};

TEST_F(MemberSheetsTest, CsvQuotesOnlyWhatWouldSplitAField) {
    struct Case {
        MemberRecord record;
        std::string row;
    };
    // Records are built positionally as number, nickname, home link and user ID, and the root is
    // empty. So the link column holds the link as given, and an id= link (case 4) fills the
    // portrait column with "tb.1". Fields with a comma, quote, CR or LF are quoted with inner
    // quotes doubled. Spaces, emoji and "&amp;" are written as they are.
    const Case cases[] = {
        {{1, "张三", "/home/main?un=a", "111"}, ",1,,张三,,,/home/main?un=a,111,,,,,"},
        {{2, "李四😀", "/home/main?un=b", ""}, ",2,,李四😀,,,/home/main?un=b,,,,,,"},
        {{3, "a,b", "/home/main?un=c&amp;ie=utf-8", "3"},
         ",3,,\"a,b\",,,/home/main?un=c&amp;ie=utf-8,3,,,,,"},
        {{4, "say \"hi\"", "/home/main?id=tb.1", ""},
         ",4,,\"say \"\"hi\"\"\",,tb.1,/home/main?id=tb.1,,,,,,"},
        {{5, "\"", "/x", ""}, ",5,,\"\"\"\",,,/x,,,,,,"},
        {{6, "两\r\n行", "/x", ""}, ",6,,\"两\r\n行\",,,/x,,,,,,"},
        {{7, "\n", "/x", ""}, ",7,,\"\n\",,,/x,,,,,,"},
        {{8, "\r", "/x", ""}, ",8,,\"\r\",,,/x,,,,,,"},
        {{9, " 空格 ", "/x,y", ""}, ",9,, 空格 ,,,\"/x,y\",,,,,,"},
        {{10, "", "/x", ""}, ",10,,,,,/x,,,,,,"},
    };
    // The file starts with a UTF-8 byte order mark, and every line, the header included, ends in
    // CRLF.
    const std::string head =
        "\xEF\xBB\xBF贴吧,编号,用户名,用户呢称,显示昵称,头像,主页链接,用户ID,等级,经验值,"
        "发帖数,精品贴数,加入时间\r\n";
    const fs::path target = Folder("csv") / "export.csv";
    // Every case overwrites the same file, so its bytes hold exactly one row.
    for (const Case& c : cases) {
        ASSERT_EQ(ExportMembersCsv(target.string(), {c.record}, "").message(), "");
        EXPECT_EQ(FileBytes(target), head + c.row + "\r\n") << c.record.nickname;
    }
    // An empty record list still writes the mark and the header.
    ASSERT_EQ(ExportMembersCsv(target.string(), {}, "").message(), "");
    EXPECT_EQ(FileBytes(target), head);
    // Exactly one entry in the folder: the export leaves nothing beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()),
              1);
}

// IDs past a double's exact range stay whole as text; counts stay numbers; the sheet's name is
// made one Excel takes.
TEST_F(MemberSheetsTest, WorkbookKeepsLongIdsAsTextAndCountsAsNumbers) {
    // The second record leaves most fields at their defaults, so WorkbookRow expects nulls there,
    // with level 0 also null.
    const std::vector<MemberRecord> records{
        {.number = 1,
         .nickname = "版主",
         .homeLink = "/home/main?id=tb.1.ab.cd?t=17",
         .userId = "12345678901234567",
         .userName = "bz",
         .forum = "甲吧",
         .shownNickname = "版主😀",
         .level = 16,
         .experience = 98765,
         .threads = 4321,
         .featuredThreads = 0,
         .joinTime = "2024-05-01 12:30"},
        {.number = 2, .nickname = "无名", .homeLink = "/home/main?un=x", .forum = "甲吧"},
    };
    const fs::path target = Folder("xlsx") / "会员.xlsx";
    // The sheet name given has quotes, brackets, a colon, a star, a question mark and both
    // slashes, none of which reach the sheet name read back.
    ASSERT_EQ(
        ExportMembersXlsx(target.string(), records, "https://h", "'任务[1]:*?/\\三'").message(),
        "");
    const json book = ReadBack(target);
    EXPECT_EQ(book["sheets"], json::array({"任务1三"}));
    EXPECT_EQ(book["freeze"], "A2");
    // Thirteen columns give A to M, and the header plus two records give rows 1 to 3; A2 keeps the
    // header row in view.
    EXPECT_EQ(book["filter"], "A1:M3");
    const json& rows = book["rows"];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], json(SheetHeader()));
    // Seventeen digits is past 2^53, where a double stops holding every integer, so the ID must
    // read back as text.
    EXPECT_EQ(rows[1][7], "12345678901234567");
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(rows[i + 1], WorkbookRow(records[i], "https://h")) << i;
    }
    // A folder that is not there: named in Chinese, and nothing left behind.
    const fs::path missing = target.parent_path() / "没有" / "x.xlsx";
    EXPECT_EQ(ExportMembersXlsx(missing.string(), records, "", "x").message(),
              "导出到 " + missing.string() + " 失败：无法创建文件（文件夹不存在或没有写入权限）");
    // The failed export creates neither the file nor its folder.
    EXPECT_FALSE(fs::exists(missing.parent_path()));
    // Format follows the last extension, in any letter case.
    EXPECT_EQ(ExportFormatOf("a.CSV"), ExportFormat::Csv);
    EXPECT_EQ(ExportFormatOf("a.Xlsx"), ExportFormat::Xlsx);
    EXPECT_EQ(ExportFormatOf("a.xlsx.txt"), ExportFormat::Text);
}

// A forum of today's service collected into a folder, then exported from the ledger in every
// format: each row is its record, and each record the member the forum showed.
TEST_F(MemberSheetsTest, ATodaysForumExportsToEveryFormatFieldByField) {
    StartForum(Today({.forums = {{"今吧", 60}}}));
    const fs::path folder = Folder("sheets-run");
    CollectOptions options = TodayOptions();
    options.saveFolder = folder.string();
    options.ledgerPath = (folder / kLedgerFileName).string();
    ASSERT_EQ(Collect({"今吧"}, options).result.end, RunEnd::Finished);

    std::vector<MemberRecord> records;
    {
        // The ledger is scoped so it is closed before the exports; RunLedger::Open is refused
        // while another handle holds the file.
        Result<std::unique_ptr<RunLedger>> ledger = RunLedger::Open(options.ledgerPath);
        ASSERT_TRUE(ledger.ok());
        for (LedgerMember& m : ledger.value()->Members(ledger.value()->LastJob()->id)) {
            records.push_back(std::move(m.record));
        }
    }
    // The expected members are regenerated from the same forum name, count and default seed that
    // the fake forum used.
    const auto members =
        fake_forum::MakeTodayMembers("今吧", 60, fake_forum::FakeForumConfig{}.seed);
    ASSERT_EQ(records.size(), members.size());
    std::string text;
    for (size_t i = 0; i < records.size(); ++i) {
        const MemberRecord& r = records[i];
        EXPECT_EQ(r.forum, "今吧");
        EXPECT_EQ(r.userName, members[i].userName) << i;
        EXPECT_EQ(r.shownNickname, members[i].nickname) << i;
        EXPECT_EQ(PortraitOf(r.homeLink), members[i].portrait) << i;
        EXPECT_EQ(r.level, members[i].level) << i;
        // The user ID is compared only where the member has a user name or an open home page.
        if (!members[i].userName.empty() || !members[i].homePageClosed) {
            EXPECT_EQ(r.userId, members[i].userId) << i;
        }
        // The text export is expected as nickname, the separator and user ID, one CRLF line each,
        // in GBK.
        text += r.nickname + "---" + r.userId + "\r\n";
    }

    const std::string root = forum_->Url();
    ASSERT_TRUE(
        ExportMembers((folder / "全部.txt").string(), records, ExportFields::All, "---").ok());
    EXPECT_EQ(FileBytes(folder / "全部.txt"), Utf8ToGbk(text));
    ASSERT_TRUE(ExportMembersCsv((folder / "全部.csv").string(), records, root).ok());
    ASSERT_TRUE(
        ExportMembersXlsx((folder / "全部.xlsx").string(), records, root, "采集任务1").ok());
    // The reader opens the CSV as utf-8-sig, so the mark is checked here on the raw bytes.
    EXPECT_TRUE(FileBytes(folder / "全部.csv").starts_with("\xEF\xBB\xBF"));
    const json csv = ReadBack(folder / "全部.csv")["rows"];
    const json book = ReadBack(folder / "全部.xlsx");
    ASSERT_EQ(csv.size(), records.size() + 1);
    ASSERT_EQ(book["rows"].size(), records.size() + 1);
    EXPECT_EQ(csv[0], json(SheetHeader()));
    // Sixty members plus the header give rows 1 to 61.
    EXPECT_EQ(book["filter"], "A1:M61");
    for (size_t i = 0; i < records.size(); ++i) {
        const json row = WorkbookRow(records[i], root);
        EXPECT_EQ(book["rows"][i + 1], row) << i;
        EXPECT_EQ(csv[i + 1], CsvRow(row)) << i;
    }
}

}  // namespace
}  // namespace zelvor
