#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "collect/member_record.h"
#include "text/status.h"

namespace zelvor {

// How a member list is exported, by the file's extension: ".csv" and ".xlsx" for spreadsheets
// (every field), anything else plain text.
enum class ExportFormat { Text, Csv, Xlsx };
ExportFormat ExportFormatOf(std::string_view path);

// The columns of both spreadsheet formats, in order: "贴吧", "编号", "用户名", "用户呢称",
// "显示昵称", "头像", "主页链接", "用户ID", "等级", "经验值", "发帖数", "精品贴数", "加入时间".
// The home link is made a whole address on siteRoot (left as it is when siteRoot is ""); a
// field the pages did not show is an empty cell.
std::vector<std::string> SheetHeader();

// UTF-8 with a byte-order mark, CR LF line ends, fields quoted as RFC 4180 has it, a header row.
// Written beside the target and renamed over it, as every export is.
Status ExportMembersCsv(const std::string& path, const std::vector<MemberRecord>& records,
                        std::string_view siteRoot);

// An Excel workbook of one sheet named sheetName (cut to what Excel allows): the header row
// frozen with filters on, numbers as numbers, IDs as text (they pass a double's exact range).
Status ExportMembersXlsx(const std::string& path, const std::vector<MemberRecord>& records,
                         std::string_view siteRoot, const std::string& sheetName);

// A job's table in the format its extension names (".csv" or ".xlsx"): the workbook's sheet
// is "采集任务" and the job's number.
Status ExportJobSheet(const std::string& path, const std::vector<MemberRecord>& records,
                      std::string_view siteRoot, long long job);

}  // namespace zelvor
