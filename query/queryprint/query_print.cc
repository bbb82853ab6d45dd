// Query-driven printing (see query_print.h). One bound query per process, as the report writer
// keeps one print session: its cursor opens at the first KyExecQuery or KyOutputQuery and
// stays open between calls; KyCondition closes it.
//
// A form named by a row's form column contributes only a file name: its folder is the base
// form's, so the database cannot make the writer open a form anywhere else.
#include "platform/file_io.h"
#include "query/query_print.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/paths.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"
#include "query/queryrt.h"
#include "report/kyqutils.h"
#include "report/settings_path.h"

namespace queryprint {
namespace {

struct State {
  KyqQuery* query = nullptr;
  KyqQuery* cursor = nullptr;
} g;

std::string Resolve(const std::string& name) {
  int result = 0;
  const char* path = report::GetSearchPath(name.c_str(), &result);
  return path && *path && result >= 0 ? path : name;
}

int OpenFailure() {
  int code = 0;
  KyqLastError(&code);
  return code == KYQ_ERR_NO_VALUE ? kCancelled : kQueryError;
}

bool OpenCursor() {
  if (g.cursor) return true;
  g.cursor = KyqOpen(g.query);
  return g.cursor != nullptr;
}

// The split of a Windows or local path at its last folder separator: folder (with the
// separator), name.
size_t NameStart(const std::string& p) {
  size_t at = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    if (plat::IsLeadByte(static_cast<unsigned char>(p[i])) && i + 1 < p.size()) {
      ++i;
    } else if (p[i] == '\\' || p[i] == '/' || (i == 1 && p[i] == ':')) {
      at = i + 1;
    }
  }
  return at;
}

// The form of a row: the value's file name, with the base form's folder and, when the value
// has none, its extension. Empty when the value names no plain file.
std::string RowForm(const std::string& base, const std::string& value) {
  std::string name = value.substr(NameStart(value));
  if (name.empty() || name == "." || name == "..") return "";
  std::string base_name = base.substr(NameStart(base));
  if (name.find('.') == std::string::npos) {
    size_t dot = base_name.rfind('.');
    if (dot != std::string::npos) name += base_name.substr(dot);
  }
  return base.substr(0, NameStart(base)) + name;
}

void Quoted(std::string& out, const char* text) {
  out += '"';
  for (const char* p = text ? text : ""; *p; ++p) {
    out += *p;
    if (*p == '"') out += '"';
  }
  out += '"';
}

}  // namespace

void Forget() {
  if (g.query) KyqDelete(g.query);
  g.query = nullptr;
  g.cursor = nullptr;
}

int SetQuery(void* owner, const char* data_source, const char* source, int mode,
             std::string* resolved) {
  Forget();
  std::string src = source ? source : "";
  if (mode == 0 && source) src = Resolve(src);
  if (resolved) *resolved = src;
  g.query = KyqCreate(nullptr, owner, data_source, source ? src.c_str() : nullptr, mode);
  return g.query ? 0 : kQueryError;
}

int Condition(const char* text, int mode) {
  if (g.cursor) KyqClose(g.cursor);
  g.cursor = nullptr;
  if (!g.query) return kNoQuery;
  return KyqCondition(g.query, text, mode) ? 0 : kQueryError;
}

int ExecQuery(int handle, const Host& host) {
  std::string form_column, doc_column, base;
  int mode = host.saved_mode;
  bool form_set = host.form_set;
  if (g.query) {
    std::string text;
    if (host.form_set) {
      text = host.saved_form;
    } else {
      int m = 0;
      text = KyqFormInfo(g.query, &m);
      mode = m;
    }
    if (!text.empty()) {
      base = text;
      if (host.auto_form_query) {
        size_t q1 = text.find('?');
        base = text.substr(0, q1);
        if (q1 != std::string::npos) {
          size_t q2 = text.find('?', q1 + 1);
          form_column = text.substr(q1 + 1, q2 == std::string::npos ? std::string::npos
                                                                   : q2 - q1 - 1);
          if (q2 != std::string::npos) doc_column = text.substr(q2 + 1);
        }
      }
      if (form_column.empty() && !form_set) {
        int s = host.set_form(handle, Resolve(base).c_str(), mode);
        form_set = host.form_is_set ? host.form_is_set() : s == 0;
      }
    }
  }
  if (form_column.empty() && !form_set) return kNoForm;
  if (!g.query) return kNoQuery;
  if (!g.cursor) {
    if (host.progress) {
      report::CallVtSetProgressMessage("Reading the query's rows...");
      report::CallVtSetProgressPosition(0, 0);
      report::CallVtPaintProgressBox();
    }
    if (!OpenCursor()) return OpenFailure();
  }
  int count = KyqFieldCount(g.cursor);
  if (count < 1) return kNoColumn;
  std::vector<char> failed(static_cast<size_t>(count), 0);
  std::vector<std::string> names(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const char* n = KyqFieldInfo(g.cursor, i, nullptr, nullptr);
    names[i] = n ? n : "";
  }
  if (!KyqFetch(g.cursor, 2)) return kQueryError;
  int form_index = -1, doc_index = -1;
  for (int i = 0; i < count; ++i) {
    if (!form_column.empty() && plat::SjisEqualNoCase(names[i], form_column)) form_index = i;
    if (!doc_column.empty() && plat::SjisEqualNoCase(names[i], doc_column)) doc_index = i;
  }
  if (!form_column.empty() && form_index < 0) return kNoForm;

  int r = kNoRow;
  std::string previous_form, previous_doc;
  while (!KyqFetch(g.cursor, 0)) {
    bool change = false;
    std::string path, doc;
    if (form_index >= 0) {
      // A row whose form column is null or empty (or names no plain file) prints with the
      // base form, as one naming a form that cannot be opened does.
      const char* v = KyqFieldValue(g.cursor, form_index);
      path = RowForm(base, v ? v : "");
      if (path.empty()) path = base;
      change = !plat::SjisEqualNoCase(path, previous_form);
    }
    if (doc_index >= 0) {
      const char* v = KyqFieldValue(g.cursor, doc_index);
      doc = v ? v : "";
      change = change || !plat::SjisEqualNoCase(doc, previous_doc);
    }
    if (change) {
      if (form_index >= 0) {
        int s = host.set_form(handle, Resolve(path).c_str(), mode);
        if (s < 0 && path != base) s = host.set_form(handle, Resolve(base).c_str(), mode);
        previous_form = s == 0 ? path : "";
      }
      if (doc_index >= 0) {
        if (!previous_doc.empty()) host.end_doc(handle);
        host.set_doc_name2(handle, doc.c_str());
        previous_doc = doc;
      }
    }
    if (form_column.empty() || !previous_form.empty()) {
      bool accepted = false;
      for (int i = 0; i < count; ++i) {
        if (!host.auto_form_query && failed[i]) continue;
        const char* v = KyqFieldValue(g.cursor, i);
        if (host.s_out(handle, names[i].c_str(), v ? v : "") != 0) {
          failed[i] = 1;
        } else {
          accepted = true;
        }
      }
      if (!accepted) {
        r = kNoField;
        break;
      }
      int s = mode > 1 ? host.end_record(handle) : host.end_page(handle);
      if (s != 0) {
        r = s;
        break;
      }
    }
    if (!KyqFetch(g.cursor, 3)) {
      r = kQueryError;
      break;
    }
    r = 0;
  }
  return r;
}

int OutputQuery(const char* file) {
  if (!g.query) return kNoQuery;
  if (!file || !*file) return kNoFile;
  // A file for the user: written under a hidden work name of its own beside the file, with
  // the mode the umask gives, and renamed into place when the call ends, also after a status
  // (the lines written so far stay, as they would in a file written in place). A write that
  // fails leaves the name as it was.
  std::string path = plat::WinPathToLocal(file);
  plat::TempFile work_file = plat::CreateWorkFile(path, plat::FileFor::kUser);
  if (work_file.fd < 0) return kNoFile;
  int fd = work_file.fd;
  const std::string& work = work_file.path;
  std::string out;
  auto flush = [&] {
    if (!plat::WriteAll(fd, out.data(), out.size())) return false;
    out.clear();
    return true;
  };
  auto finish = [&](int r) -> int {
    bool ok = flush();
    ok = close(fd) == 0 && ok;
    if (!ok) {
      unlink(work.c_str());
      return kNoFile;
    }
    if (!plat::CommitWorkFile(work, path, true)) return kNoFile;
    return r;
  };
  if (!g.cursor && !OpenCursor()) return finish(OpenFailure());
  int count = KyqFieldCount(g.cursor);
  if (count < 1) return finish(kNoColumn);
  if (!KyqFetch(g.cursor, 2)) return finish(kQueryError);
  for (int i = 0; i < count; ++i) {
    if (i) out += ',';
    Quoted(out, KyqFieldInfo(g.cursor, i, nullptr, nullptr));
  }
  out += "\r\n";
  int r = kNoRow;
  while (!KyqFetch(g.cursor, 0)) {
    for (int i = 0; i < count; ++i) {
      if (i) out += ',';
      Quoted(out, KyqFieldValue(g.cursor, i));
    }
    out += "\r\n";
    if (out.size() >= 65536 && !flush()) return finish(kNoFile);
    if (!KyqFetch(g.cursor, 3)) {
      r = kQueryError;
      break;
    }
    r = 0;
  }
  return finish(r);
}

}  // namespace queryprint
