/*
 * Turns collected member records into a spreadsheet, as a CSV file or an Excel workbook with one
 * sheet, under the same 13-column header. Both writers build each row through Fields, so the
 * columns always match. The CSV path builds the whole file in memory as UTF-8 with CRLF line ends
 * and hands it to ReplaceFile. The XLSX path writes through libxlsxwriter into the temporary path
 * that ReplaceFileWith supplies. ExportJobSheet picks the format by the path's suffix.
 */
#include "collect/member_sheets.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <optional>

#include "collect/member_files.h"
#include "collect/member_pages.h"
#include "collect/user_id.h"
#include "text/ascii.h"
#include "text/gbk.h"

namespace zelvor {

namespace {

// A field of a row: text, or a number spreadsheets can sort and sum; empty when not shown.
struct Field {
    // Used only when number is empty; a field with both set is written as its number.
    std::string text;
    std::optional<long long> number;
};

using Row = std::array<Field, 13>;

// Its order is the order of the fields Fields returns, column by column.
constexpr std::array<const char*, std::tuple_size_v<Row>> kHeader{
    "贴吧",   "编号", "用户名", "用户呢称", "显示昵称", "头像",    "主页链接",
    "用户ID", "等级", "经验值", "发帖数",   "精品贴数", "加入时间"};

Row Fields(const MemberRecord& r, std::string_view siteRoot) {
    const auto known = [](int level) {
        // A level of 0 means no badge was shown, so it becomes an empty cell rather than a 0.
        return level > 0 ? std::optional<long long>(level) : std::nullopt;
    };
    return {Field{r.forum}, Field{{}, r.number}, Field{r.userName}, Field{r.nickname},
            Field{r.shownNickname}, Field{PortraitOf(r.homeLink)},
            // Whole addresses: a spreadsheet's user can click them.
            Field{siteRoot.empty() ? r.homeLink : HomePageUrl(siteRoot, r)}, Field{r.userId},
            Field{{}, known(r.level)}, Field{{}, r.experience}, Field{{}, r.threads},
            Field{{}, r.featuredThreads}, Field{r.joinTime}};
}

// A field as RFC 4180 has it: quoted, quotes doubled, only when it holds a delimiter.
std::string CsvField(const Field& field) {
    // Numbers never need quoting, since they hold only digits and a possible minus sign.
    if (field.number) {
        return std::to_string(*field.number);
    }
    const std::string& value = field.text;
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        return value;
    }
    std::string quoted = "\"";
    // Each quote is doubled inside the quotes, so he"y becomes "he""y".
    for (char c : value) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    return quoted + "\"";
}

std::string CsvLine(const Row& row) {
    std::string line;
    for (const Field& field : row) {
        line += CsvField(field) + ",";
    }
    // A Row always has 13 fields, so the line is never empty. The trailing comma becomes the CR of
    // the CRLF line end: fields a and 1 give "a,1\r\n".
    line.back() = '\r';
    return line + "\n";
}

// Excel's rules for a sheet's name: at most 31 characters, none of []:*?/\, no apostrophe at
// either end, not empty.
std::string SheetName(const std::string& wanted) {
    std::string name;
    int characters = 0;
    for (size_t i = 0; i < wanted.size() && characters < 31;) {
        // Taking at least one byte keeps the loop moving even when no sequence length is reported.
        // A multi-byte character counts as one of the 31.
        const size_t length = std::max<size_t>(1, Utf8SequenceLength(wanted.substr(i)));
        if (length > 1 ||
            std::string_view(R"([]:*?/\)").find(wanted[i]) == std::string_view::npos) {
            // Forbidden ASCII characters are dropped, not replaced: "a:b" becomes "ab".
            name += wanted.substr(i, length);
            ++characters;
        }
        i += length;
    }
    while (name.starts_with('\'')) {
        name.erase(0, 1);
    }
    while (name.ends_with('\'')) {
        name.pop_back();
    }
    // A name left empty, as when "''" loses both apostrophes, falls back to the plain sheet name.
    return name.empty() ? "会员" : name;
}

// The library's failures a user can act on, in Chinese; the rest as the library words them.
std::string WorkbookError(lxw_error error) {
    switch (error) {
        case LXW_ERROR_CREATING_XLSX_FILE:
            return "无法创建文件（文件夹不存在或没有写入权限）";
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
            return "无法使用临时文件（临时文件夹已满或没有写入权限）";
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_FILE_ADD:
            return "写入文件出错（磁盘可能已满）";
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return "内存不足";
        default:
            return lxw_strerror(error);
    }
}

Status WriteWorkbook(const std::string& temp, const std::string& path,
                     const std::vector<MemberRecord>& records, std::string_view siteRoot,
                     const std::string& sheetName) {
    const auto failed = [&](lxw_error error) {
        return Status::Failed("导出到 " + path + " 失败：" + WorkbookError(error));
    };
    // Rows go to the file as they are written: a list of millions takes no more memory than a
    // row.
    lxw_workbook_options options{.constant_memory = LXW_TRUE, .tmpdir = nullptr};
    lxw_workbook* book = workbook_new_opt(temp.c_str(), &options);
    if (book == nullptr) {
        return Status::Failed("无法写入 " + path);
    }
    // SheetName gets the full wanted name here.
    lxw_worksheet* sheet = workbook_add_worksheet(book, SheetName(sheetName).c_str());
    if (sheet == nullptr) {
        // A name the library still refuses, such as one Excel keeps for itself.
        sheet = workbook_add_worksheet(book, "会员");
    }
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_error error = LXW_NO_ERROR;
    for (size_t c = 0; c < kHeader.size() && error == LXW_NO_ERROR; ++c) {
        error = worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), kHeader[c], bold);
    }
    const auto lastColumn = static_cast<lxw_col_t>(kHeader.size() - 1);
    // In constant-memory mode cells must go out strictly row by row. The header is written as row
    // 0 before any record, and record i becomes row i + 1.
    worksheet_freeze_panes(sheet, 1, 0);
    // The filter spans the header plus one row per record. For 3 records that is rows 0 through 3.
    worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(records.size()), lastColumn);
    for (size_t i = 0; i < records.size() && error == LXW_NO_ERROR; ++i) {
        const Row row = Fields(records[i], siteRoot);
        const auto at = static_cast<lxw_row_t>(i + 1);
        for (size_t c = 0; c < row.size() && error == LXW_NO_ERROR; ++c) {
            const auto column = static_cast<lxw_col_t>(c);
            if (row[c].number) {
                // The value goes through a double, which keeps integers exact up to 2^53.
                error = worksheet_write_number(sheet, at, column,
                                               static_cast<double>(*row[c].number), nullptr);
            } else if (!row[c].text.empty()) {
                error = worksheet_write_string(sheet, at, column, row[c].text.c_str(), nullptr);
            }
        }
        // Only this error gets a message naming the row. Any other write error ends the loops and
        // is reported after the close below.
        if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) {
            workbook_close(book);
            return Status::Failed("导出到 " + path + " 失败：第" + std::to_string(i + 1) +
                                  "个会员的资料超过Excel一格能放的32767个字符，请导出为CSV");
        }
    }
    const lxw_error closed = workbook_close(book);
    // A write error is reported ahead of a failure to close, since it is the earlier cause.
    return error != LXW_NO_ERROR    ? failed(error)
           : closed != LXW_NO_ERROR ? failed(closed)
                                    : Status();
}

}  // namespace

ExportFormat ExportFormatOf(std::string_view path) {
    // The suffix is matched without regard to case, so "list.CSV" is a CSV file. Any path that is
    // neither CSV nor XLSX counts as Text.
    const std::string lower = ToLowerAscii(path);
    if (lower.ends_with(".csv")) {
        return ExportFormat::Csv;
    }
    return lower.ends_with(".xlsx") ? ExportFormat::Xlsx : ExportFormat::Text;
}

std::vector<std::string> SheetHeader() {
    return {kHeader.begin(), kHeader.end()};
}

Status ExportMembersCsv(const std::string& path, const std::vector<MemberRecord>& records,
                        std::string_view siteRoot) {
    // Spreadsheets take a file without the mark for the local code page, GBK on Chinese Windows.
    Row header;
    for (size_t c = 0; c < header.size(); ++c) {
        header[c].text = kHeader[c];
    }
    // The UTF-8 byte order mark tells spreadsheets the text is UTF-8 rather than the local code
    // page.
    std::string text = "\xEF\xBB\xBF" + CsvLine(header);
    for (const MemberRecord& r : records) {
        text += CsvLine(Fields(r, siteRoot));
    }
    return ReplaceFile(path, text);
}

Status ExportMembersXlsx(const std::string& path, const std::vector<MemberRecord>& records,
                         std::string_view siteRoot, const std::string& sheetName) {
    // A sheet holds 1048576 rows and one of them is the header. At most 1048575 records fit.
    if (records.size() >= 1048576) {
        return Status::Failed("Excel一张表最多1048575行，" + std::to_string(records.size()) +
                              "个会员放不下，请导出为CSV");
    }
    // Any failure message still names the user's path, not the temporary one.
    return ReplaceFileWith(path, [&](const std::string& temp) {
        return WriteWorkbook(temp, path, records, siteRoot, sheetName);
    });
}

Status ExportJobSheet(const std::string& path, const std::vector<MemberRecord>& records,
                      std::string_view siteRoot, long long job) {
    // Every path that is not CSV gets a workbook, including one ExportFormatOf calls Text. Job 7's
    // sheet is named "采集任务7".
    return ExportFormatOf(path) == ExportFormat::Csv
               ? ExportMembersCsv(path, records, siteRoot)
               : ExportMembersXlsx(path, records, siteRoot, "采集任务" + std::to_string(job));
}

}  // namespace zelvor
