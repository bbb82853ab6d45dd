// The table that turns a status into a message id of the messages library: one row per
// code, walked from the first row; a code with no row takes kUnknownErrorMessage. printapi
// and every back-end use this one table.
#pragma once

namespace paxmsg {

struct ErrorMessageEntry {
  int code;
  int message_id;
};

constexpr int kUnknownErrorMessage = 322;
constexpr int kVersionMessage = 356;
constexpr int kLogWindowStartMessage = 362;

inline constexpr ErrorMessageEntry kErrorMessages[] = {
    {-1, 257},    {-2, 258},    {-3, 259},    {-8, 260},    {-9, 261},    {-10, 262},
    {-11, 263},   {-12, 264},   {-20, 265},   {-21, 266},   {-22, 267},   {-23, 268},
    {-30, 269},   {-31, 270},   {-32, 271},   {-33, 272},   {-34, 273},   {-40, 274},
    {-50, 275},   {-51, 276},   {-52, 277},   {-60, 278},   {-61, 279},   {-70, 280},
    {-71, 281},   {-72, 282},   {-73, 283},   {-74, 284},   {-75, 285},   {-76, 286},
    {-77, 287},   {-78, 288},   {-80, 289},   {-81, 290},   {-82, 291},   {-91, 292},
    {-92, 293},   {-93, 294},   {-94, 295},   {-95, 296},   {-96, 297},   {-97, 298},
    {-98, 299},   {-99, 300},   {-100, 301},  {-101, 302},  {-120, 303},  {-121, 304},
    {-122, 305},  {-130, 306},  {-131, 307},  {-132, 308},  {-133, 309},  {-134, 310},
    {-135, 311},  {-200, 312},  {-208, 313},  {-201, 313},  {-202, 313},  {-203, 313},
    {-204, 313},  {-205, 313},  {-206, 313},  {-207, 313},  {-1000, 314}, {-102, 315},
    {-150, 316},  {-151, 317},  {-3100, 656}, {-3101, 657}, {-3102, 658}, {-3103, 659},
    {-3104, 660}, {-3105, 661}, {-3106, 662},
};
static_assert(sizeof(kErrorMessages) / sizeof(kErrorMessages[0]) == 75);

constexpr int MessageIdOf(int status) {
  for (const auto& row : kErrorMessages)
    if (row.code == status) return row.message_id;
  return kUnknownErrorMessage;
}

}  // namespace paxmsg
