// Every table of the game as plain data: its files, directory, fields in
// file order, index tags, the order selected after opening and what happens
// when it is missing. The door run, maintenance and the build-time generator
// of the shipped tables all create and check tables from these lists.
#pragma once

#include <string_view>

#include "platform/table/table.h"

namespace wray::data {

// Directory kinds of the path builder.
constexpr int kInGameDir = 2;
constexpr int kInChatDir = 3;

inline constexpr FieldSpec kPlayerFields[] = {
    {"P_NAME", 'C', 36, 0},    {"P_ALIAS", 'C', 36, 0},  {"P_EXPER", 'N', 10, 0},
    {"P_NODE", 'N', 2, 0},     {"P_SEX", 'N', 1, 0},     {"P_TRIES", 'N', 3, 0},
    {"P_QUEST", 'N', 3, 0},    {"P_CURQUEST", 'N', 3, 0}, {"P_YEAR", 'N', 4, 0},
    {"P_DAY", 'N', 2, 0},      {"P_MONTH", 'N', 2, 0},   {"P_FLAG1", 'N', 4, 0},
    {"P_FLAG2", 'N', 4, 0},    {"P_FLAG3", 'N', 4, 0},   {"P_FLAG4", 'N', 4, 0},
    {"P_FLAG5", 'N', 4, 0},    {"P_FLAG6", 'N', 5, 0},   {"P_FLAG7", 'N', 5, 0},
    {"", 0, 0, 0}};
inline constexpr TagSpec kPlayerTags[] = {{"TAG_P_EXPER", "P_EXPER", "", 0, 1},
                                          {"TAG_P_ALIAS", "P_ALIAS", "", 0, 0},
                                          {"TAG_P_NAME", "P_NAME", "", 0, 0},
                                          {"", "", "", 0, 0}};

inline constexpr FieldSpec kNewsFields[] = {
    {"N_NEWS", 'C', 150, 0}, {"N_DAY", 'N', 2, 0}, {"N_TYPE", 'N', 2, 0}, {"", 0, 0, 0}};
inline constexpr TagSpec kNewsTags[] = {{"TAG_N_TYPE", "N_TYPE", "", 0, 0}, {"", "", "", 0, 0}};

inline constexpr FieldSpec kMessageFields[] = {
    {"M_FROM", 'C', 36, 0},     {"M_TO", 'C', 36, 0},       {"M_COMMENT", 'C', 80, 0},
    {"M_TYPE", 'N', 2, 0},      {"M_FROMNAME", 'C', 36, 0}, {"M_TONAME", 'C', 36, 0},
    {"M_NUMLINES", 'N', 1, 0},  {"M_CUST1", 'N', 1, 0},     {"M_CUST2", 'N', 2, 0},
    {"M_CUST3", 'N', 3, 0},     {"M_YEAR", 'N', 4, 0},      {"M_DAY", 'N', 2, 0},
    {"M_MONTH", 'N', 2, 0},     {"", 0, 0, 0}};
inline constexpr TagSpec kMessageTags[] = {{"TAG_M_TO", "M_TO", "", 0, 0},
                                           {"TAG_M_TONAME", "M_TONAME", "", 0, 0},
                                           {"", "", "", 0, 0}};

inline constexpr FieldSpec kPhoneFields[] = {
    {"C_FROM", 'C', 36, 0},     {"C_TO", 'C', 36, 0},       {"C_COMMENT", 'C', 80, 0},
    {"C_TYPE", 'N', 2, 0},      {"C_TONAME", 'C', 36, 0},   {"C_FROMNAME", 'C', 36, 0},
    {"C_LINENUM", 'N', 1, 0},   {"C_NUMLINES", 'N', 1, 0},  {"C_COLOR1", 'N', 2, 0},
    {"C_CUST1", 'N', 1, 0},     {"C_CUST2", 'N', 2, 0},     {"C_CUST3", 'N', 3, 0},
    {"", 0, 0, 0}};

inline constexpr FieldSpec kZuzoduzeFields[] = {
    {"VC_NAME", 'C', 36, 0},   {"VC_ALIAS", 'C', 36, 0}, {"VC_NODE", 'N', 2, 0},
    {"VC_GAMENUM", 'N', 2, 0}, {"VC_ONBBS", 'N', 1, 0},  {"VC_CHAN1", 'N', 3, 0},
    {"VC_CHAN2", 'N', 3, 0},   {"VC_COLOR1", 'N', 2, 0}, {"VC_YEAR", 'N', 4, 0},
    {"VC_DAY", 'N', 2, 0},     {"VC_MONTH", 'N', 2, 0},  {"VC_FLAG1", 'N', 4, 0},
    {"VC_FLAG2", 'N', 4, 0},   {"VC_FLAG3", 'N', 4, 0},  {"VC_FLAG4", 'N', 4, 0},
    {"VC_SEX", 'N', 1, 0},     {"VC_PAUSE", 'N', 1, 0},  {"", 0, 0, 0}};
inline constexpr TagSpec kZuzoduzeTags[] = {{"TAG_VC_ALIAS", "VC_ALIAS", "", 0, 0},
                                            {"TAG_VC_NAME", "VC_NAME", "", 0, 0},
                                            {"", "", "", 0, 0}};

// The numbered texts. A line holds what the printer shows of it.
inline constexpr FieldSpec kTalkFields[] = {
    {"t_number", 'N', 5, 0}, {"t_talk", 'C', 95, 0}, {"", 0, 0, 0}};
inline constexpr TagSpec kTalkTags[] = {{"t_number", "t_number", "", 0, 0}, {"", "", "", 0, 0}};

inline constexpr FieldSpec kHiscoreFields[] = {
    {"D_ALIAS", 'C', 36, 0}, {"D_DAY", 'N', 2, 0},    {"D_YEAR", 'N', 4, 0},
    {"D_MONTH", 'N', 2, 0},  {"D_EXPER", 'N', 10, 0}, {"", 0, 0, 0}};
inline constexpr TagSpec kHiscoreTags[] = {{"TAG_D_EXPER", "D_EXPER", "", 0, 1}, {"", "", "", 0, 0}};

inline constexpr FieldSpec kChatFields[] = {
    {"C_WHO", 'C', 36, 0}, {"C_CHAT", 'C', 65, 0}, {"", 0, 0, 0}};

inline constexpr FieldSpec kDateFields[] = {
    {"DT_YEAR", 'N', 4, 0}, {"DT_DAY", 'N', 2, 0}, {"DT_MONTH", 'N', 2, 0}, {"", 0, 0, 0}};

// The maps the game plays: text rows with CR LF breaks and an X after the
// last cell in d_item; zones and links laid out alike on the quest level.
inline constexpr FieldSpec kQuestFields[] = {
    {"d_questnum", 'N', 3, 0}, {"d_qname", 'C', 40, 0}, {"d_art", 'N', 1, 0},
    {"d_item", 'M', 10, 0},    {"d_quest", 'M', 10, 0}, {"d_zap", 'M', 10, 0},
    {"", 0, 0, 0}};
inline constexpr TagSpec kQuestTags[] = {{"d_questnum", "d_questnum", "", 0, 0}, {"", "", "", 0, 0}};

// What a door run does when a table's files are missing.
enum class WhenMissing {
  kCreate,          // created silently
  kCreateLogged,    // created after its log line
  kCreateSeeded,    // created, then seeded with its first records
  kNeverCreated,    // shipped with the game: missing is a fault
};

struct TableSchema {
  std::string_view base_name;
  int directory;                // path-builder kind
  const FieldSpec* fields;      // ends with an empty name
  const TagSpec* tags;          // ends with an empty name; nullptr: no index
  std::string_view order_tag;   // selected after opening; empty: record order
  WhenMissing when_missing;
  std::string_view creation_log;  // the log line before a logged creation
};

inline constexpr TableSchema kPlayersTable{"players", kInGameDir, kPlayerFields, kPlayerTags,
                                           "TAG_P_NAME", WhenMissing::kCreateLogged,
                                           "Creating a new Player.dbf & Tag."};
inline constexpr TableSchema kNewsTable{"news", kInGameDir, kNewsFields, kNewsTags, "TAG_N_TYPE",
                                        WhenMissing::kCreate, ""};
inline constexpr TableSchema kMessageTable{"message", kInChatDir, kMessageFields, kMessageTags,
                                           "TAG_M_TONAME", WhenMissing::kCreate, ""};
inline constexpr TableSchema kPhoneTable{"phone", kInChatDir, kPhoneFields, nullptr, "",
                                         WhenMissing::kCreate, ""};
inline constexpr TableSchema kZuzoduzeTable{"zuzoduze", kInChatDir, kZuzoduzeFields, kZuzoduzeTags,
                                            "TAG_VC_NAME", WhenMissing::kCreateLogged,
                                            "Creating a new Zuzoduze.dbf & Tag."};
inline constexpr TableSchema kTalkTable{"talk", kInGameDir, kTalkFields, kTalkTags, "t_number",
                                        WhenMissing::kNeverCreated, ""};
inline constexpr TableSchema kHiscoreTable{"hiscore", kInGameDir, kHiscoreFields, kHiscoreTags,
                                           "TAG_D_EXPER", WhenMissing::kCreate, ""};
inline constexpr TableSchema kChatTable{"chat", kInGameDir, kChatFields, nullptr, "",
                                        WhenMissing::kCreateSeeded, ""};
inline constexpr TableSchema kDateTable{"date", kInGameDir, kDateFields, nullptr, "",
                                        WhenMissing::kCreateSeeded, ""};
inline constexpr TableSchema kQuestTable{"quest", kInGameDir, kQuestFields, kQuestTags,
                                         "d_questnum", WhenMissing::kNeverCreated, ""};

// The whole catalogue, for checks and tools.
inline constexpr const TableSchema* kAllTables[] = {
    &kPlayersTable, &kNewsTable, &kMessageTable, &kPhoneTable, &kZuzoduzeTable,
    &kTalkTable,    &kHiscoreTable, &kChatTable, &kDateTable,  &kQuestTable};

}  // namespace wray::data
