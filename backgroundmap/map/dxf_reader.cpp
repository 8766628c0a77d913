#include "backgroundmap/map/dxf_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "graphics/object.h"
#include "graphics/progress.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/textscan.h"

namespace pelmora {

using rt::Value;

namespace {

const std::vector<std::string> kGroupFields = {"xdata", "ydata", "minx", "maxx", "miny", "maxy"};

// A point list as the reader fills it: the points of all polylines of one kind in file order
// and, for every separator, the position of the first point after it. `rows` counts the rows
// of the list with its separators, as the console counts report them.
struct PointList {
  std::vector<std::int32_t> x, y;
  std::vector<std::size_t> starts;
  std::size_t rows = 0;
  void separator() {
    starts.push_back(x.size());
    ++rows;
  }
  void add(std::int32_t xi, std::int32_t yi) {
    x.push_back(xi);
    y.push_back(yi);
    ++rows;
  }
};

// The nearest 32-bit integer of a coordinate (halves away from zero); false when there is none.
bool toInt32(double v, std::int32_t& out) {
  if (!std::isfinite(v)) return false;
  const double r = std::round(v);
  if (r < -2147483648.0 || r > 2147483647.0) return false;
  out = static_cast<std::int32_t>(r);
  return true;
}

Value groupRecord(const PointList& list, std::size_t L, const std::size_t* begins, std::size_t n) {
  Value xd = Value::zeros(rt::ClassId::Int32, rt::Dims(L, n));
  Value yd = Value::zeros(rt::ClassId::Int32, rt::Dims(L, n));
  Value b[4];
  for (Value& v : b) v = Value::zeros(rt::ClassId::Int32, rt::Dims(1, n));
  std::int32_t* px = xd.mutableData<std::int32_t>();
  std::int32_t* py = yd.mutableData<std::int32_t>();
  std::int32_t* mnx = b[0].mutableData<std::int32_t>();
  std::int32_t* mxx = b[1].mutableData<std::int32_t>();
  std::int32_t* mny = b[2].mutableData<std::int32_t>();
  std::int32_t* mxy = b[3].mutableData<std::int32_t>();
  for (std::size_t j = 0; j < n; ++j) {
    const std::int32_t* sx = list.x.data() + begins[j];
    const std::int32_t* sy = list.y.data() + begins[j];
    std::copy_n(sx, L, px + j * L);
    std::copy_n(sy, L, py + j * L);
    const auto [ax, bx] = std::minmax_element(sx, sx + L);
    const auto [ay, by] = std::minmax_element(sy, sy + L);
    mnx[j] = *ax;
    mxx[j] = *bx;
    mny[j] = *ay;
    mxy[j] = *by;
  }
  Value g = Value::structArray(rt::Dims(1, 1), kGroupFields);
  g.setField("xdata", std::move(xd));
  g.setField("ydata", std::move(yd));
  g.setField("minx", std::move(b[0]));
  g.setField("maxx", std::move(b[1]));
  g.setField("miny", std::move(b[2]));
  g.setField("maxy", std::move(b[3]));
  return g;
}

// The groups of a point list: its polylines (the runs between separators) ordered by point
// count with file order kept among equal counts, those of two points or fewer dropped, one
// group per count in ascending order.
Value groups(const PointList& list) {
  if (list.rows == 0) return Value();
  struct Run {
    std::size_t begin, length;
  };
  std::vector<Run> runs;
  runs.reserve(list.starts.size() + 1);
  std::size_t begin = 0;
  for (std::size_t s : list.starts) {
    runs.push_back({begin, s - begin});
    begin = s;
  }
  runs.push_back({begin, list.x.size() - begin});
  std::erase_if(runs, [](const Run& r) { return r.length <= 2; });
  if (runs.empty()) return Value();
  std::stable_sort(runs.begin(), runs.end(),
                   [](const Run& a, const Run& b) { return a.length < b.length; });
  std::vector<Value> out;
  std::vector<std::size_t> begins;
  for (std::size_t i = 0; i < runs.size();) {
    const std::size_t L = runs[i].length;
    begins.clear();
    for (; i < runs.size() && runs[i].length == L; ++i) begins.push_back(runs[i].begin);
    out.push_back(groupRecord(list, L, begins.data(), begins.size()));
  }
  Value arr = Value::structArray(rt::Dims(1, out.size()), kGroupFields);
  for (std::size_t k = 0; k < out.size(); ++k)
    for (std::size_t f = 0; f < kGroupFields.size(); ++f)
      arr.fieldAt0Mut(k, f) = out[k].fieldAt0(0, f);
  return arr;
}

// Lines of a file through a fixed buffer: no copy of the whole file, no allocation per line.
// A line is cut at "\n" and loses a trailing "\r".
class LineSource {
 public:
  static constexpr std::size_t kBuffer = 1 << 20;
  explicit LineSource(std::FILE* f) : f_(f), buf_(kBuffer) {}
  std::size_t lineNumber() const { return line_; }
  bool next(std::string_view& out) {
    if (!nextRaw(out)) return false;
    // A byte-order mark an editor put before the first line is no part of the data.
    if (line_ == 1 && out.substr(0, 3) == "\xEF\xBB\xBF") out.remove_prefix(3);
    return true;
  }

 private:
  bool nextRaw(std::string_view& out) {
    for (;;) {
      const char* start = buf_.data() + pos_;
      const void* nl = std::memchr(start, '\n', end_ - pos_);
      if (nl) {
        const std::size_t len = static_cast<const char*>(nl) - start;
        out = trimCR(std::string_view(start, len));
        pos_ += len + 1;
        ++line_;
        return true;
      }
      if (eof_) {
        if (pos_ == end_) return false;
        out = trimCR(std::string_view(start, end_ - pos_));
        pos_ = end_;
        ++line_;
        return true;
      }
      if (pos_ == 0 && end_ == buf_.size())
        throw rt::Error("Line " + std::to_string(line_ + 1) + " is longer than " +
                        std::to_string(kBuffer) + " characters");
      std::memmove(buf_.data(), start, end_ - pos_);
      end_ -= pos_;
      pos_ = 0;
      const std::size_t n = std::fread(buf_.data() + end_, 1, buf_.size() - end_, f_);
      if (n == 0) {
        if (std::ferror(f_)) throw rt::Error("The file could not be read");
        eof_ = true;
      }
      end_ += n;
    }
  }

  static std::string_view trimCR(std::string_view s) {
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    return s;
  }
  std::FILE* f_;
  std::vector<char> buf_;
  std::size_t pos_ = 0, end_ = 0, line_ = 0;
  bool eof_ = false;
};

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool parseCode(std::string_view s, int& code) {
  s = trim(s);
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), code);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Whether a decimal number that does not fit a double is too small (rather than too large):
// the power of ten of its first significant digit is negative.
bool belowDoubleRange(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  long long lead = 0;  // power of ten of the first significant digit, before the exponent
  bool found = false, point = false;
  long long intDigits = 0, fracZeros = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.') {
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (found) {
        if (!point) ++intDigits;
      } else if (c != '0') {
        found = true;
        if (!point) intDigits = 1;
      } else if (point) {
        ++fracZeros;
      }
    } else {
      break;
    }
  }
  if (!found) return true;
  lead = intDigits > 0 ? intDigits - 1 : -(fracZeros + 1);
  long long exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    const bool neg = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
      if (exp < 1000000000) exp = exp * 10 + (s[i] - '0');
    if (neg) exp = -exp;
  }
  return lead + exp < 0;
}

// Exactly one number, without regard to the locale. A number too small for a double (1e-400)
// is 0.
bool parseNumber(std::string_view s, double& v) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ptr != s.data() + s.size()) return false;
  if (r.ec == std::errc::result_out_of_range && belowDoubleRange(s)) {
    v = 0;
    return true;
  }
  return r.ec == std::errc();
}

// What the first line of a file that is no ASCII DXF shows of it, or "".
std::string notAscii(std::string_view first) {
  if (startsWith(first, "AutoCAD Binary DXF")) return "binary DXF is not read";
  if (startsWith(first, "\xFF\xFE") || (first.size() >= 2 && first[0] != '\0' && first[1] == '\0'))
    return "UTF-16 (little-endian) DXF is not read";
  if (startsWith(first, "\xFE\xFF") || (first.size() >= 2 && first[0] == '\0' && first[1] != '\0'))
    return "UTF-16 (big-endian) DXF is not read";
  return "";
}

enum class Kind { None, Patch, Line };
Kind layerKind(std::string_view layer) {
  if (startsWith(layer, "SHP_PO")) return Kind::Patch;
  if (startsWith(layer, "SHP_LI")) return Kind::Line;
  return Kind::None;
}

// The entity being read and the two-state machine around it.
class Reader {
 public:
  Reader(std::FILE* f, gfx::Progress& bar, std::size_t nlines)
      : src_(f), bar_(bar), nlines_(nlines) {}

  void run() {
    std::string_view codeLine, value;
    for (;;) {
      if (src_.lineNumber() > threshold_) {
        bar_.update(nlines_ ? double(src_.lineNumber()) / double(nlines_) : 1.0);
        threshold_ += 1000;
      }
      if (!src_.next(codeLine)) break;
      if (src_.lineNumber() == 1) {
        const std::string why = notAscii(codeLine);
        if (!why.empty()) throw rt::Error(why);
      }
      int code = 0;
      if (!parseCode(codeLine, code))
        throw rt::Error("Line " + std::to_string(src_.lineNumber()) + " holds no group code");
      if (!src_.next(value)) break;
      if (code == 0) {
        finishEntity(false);
        if (startEntity(value)) return;
      } else if (code == 8) {
        layer(value);
      } else if ((code == 10 || code == 20) && entity_ == Entity::Vertex) {
        coordinate(code == 10 ? x_ : y_, value);
      } else if (code == 2 && sectionStart_) {
        sectionStart_ = false;
        inBlocks_ = trim(value) == "BLOCKS";
      } else if (code == 70 && entity_ == Entity::Polyline) {
        int flags = 0;
        if (parseCode(value, flags)) flags_ = flags;
      } else if (code == 67 && entity_ == Entity::Polyline) {
        int space = 0;
        paperSpace_ = parseCode(value, space) && space == 1;
      }
    }
    finishEntity(true);
  }

  PointList patches, lines;
  // Polylines on SHP_PO and SHP_LI layers that the background map cannot hold, passed over.
  std::size_t meshes = 0, blockContents = 0, paperSpace = 0;

 private:
  enum class Entity { Other, Polyline, Vertex };
  struct Coordinate {
    bool seen = false, valid = false;
    std::int32_t v = 0;
    std::size_t line = 0;
  };

  // Returns true at the drawing's end marker.
  bool startEntity(std::string_view name) {
    entity_ = Entity::Other;
    haveLayer_ = false;
    vertexKind_ = Kind::None;
    x_ = y_ = Coordinate{};
    flags_ = 0;
    paperSpace_ = false;
    entityLine_ = src_.lineNumber();
    if (name == "SECTION") sectionStart_ = true;
    if (name == "ENDSEC") inBlocks_ = false;
    if (!drawing_) {
      if (startsWith(name, "POLYLINE")) {
        drawing_ = true;
        skipping_ = false;
        entity_ = Entity::Polyline;
      }
      return name == "EOF";
    }
    if (startsWith(name, "VERTEX")) {
      entity_ = Entity::Vertex;
    } else if (startsWith(name, "POLYLINE")) {
      // The previous polyline lacks its SEQEND: this one starts afresh rather than lending
      // its vertices to it.
      entity_ = Entity::Polyline;
      skipping_ = false;
    } else if (startsWith(name, "SEQEND")) {
      drawing_ = false;
    }
    return name == "EOF";
  }

  void layer(std::string_view name) {
    if (haveLayer_) return;
    haveLayer_ = true;
    if (entity_ == Entity::Polyline) {
      // What the polyline is (a mesh, in paper space) may follow its layer: it is decided at
      // the end of its header.
      polylineLayer_.assign(name);
    } else if (entity_ == Entity::Vertex) {
      vertexKind_ = layerKind(name);
    }
  }

  // The end of a polyline's header: its separator, its "NOT RECOGNIZED" line, or, for what the
  // background map cannot hold, a count and the passing over of its vertices.
  void startPolyline() {
    const Kind kind = layerKind(polylineLayer_);
    if (kind == Kind::None) {
      notRecognized(polylineLayer_);
      return;
    }
    std::size_t* skipped = inBlocks_                   ? &blockContents
                           : paperSpace_               ? &paperSpace
                           : (flags_ & (16 | 64)) != 0 ? &meshes
                                                       : nullptr;
    if (skipped) {
      ++*skipped;
      skipping_ = true;
      return;
    }
    (kind == Kind::Patch ? patches : lines).separator();
  }

  void notRecognized(std::string_view name) {
    std::string msg = "NOT RECOGNIZED: ";
    msg.append(name);
    rt::Console::line(msg);
  }

  void coordinate(Coordinate& c, std::string_view value) {
    if (c.seen) return;
    c.seen = true;
    c.line = src_.lineNumber();
    double v = 0;
    c.valid = parseNumber(value, v) && toInt32(v, c.v);
  }

  void finishEntity(bool atEnd) {
    if (entity_ == Entity::Polyline && !haveLayer_) {
      if (atEnd)
        throw rt::Error("End of file on line " + std::to_string(src_.lineNumber()) +
                        " before the layer of the polyline of line " + std::to_string(entityLine_));
      notRecognized("");
    } else if (entity_ == Entity::Polyline) {
      startPolyline();
    }
    if (entity_ != Entity::Vertex || vertexKind_ == Kind::None || skipping_) {
      entity_ = Entity::Other;
      return;
    }
    entity_ = Entity::Other;
    for (const Coordinate* c : {&x_, &y_}) {
      const char* name = c == &x_ ? "x" : "y";
      if (!c->seen) {
        throw rt::Error((atEnd ? "End of file on line " : "Vertex ended on line ") +
                        std::to_string(src_.lineNumber()) + " before the " + name +
                        " value of the point of line " + std::to_string(entityLine_));
      }
      if (!c->valid)
        throw rt::Error("Line " + std::to_string(c->line) + ": the " + name +
                        " value is not a single number within the 32-bit integer range");
    }
    PointList& list = vertexKind_ == Kind::Patch ? patches : lines;
    list.add(x_.v, y_.v);
    if ((list.rows + 1) % 1000 == 0) {
      rt::Console::line((vertexKind_ == Kind::Patch ? "Number of patch points Np="
                                                    : "Number of line points Nl=") +
                        std::to_string(list.rows + 1));
    }
  }

  LineSource src_;
  gfx::Progress& bar_;
  std::size_t nlines_;
  std::size_t threshold_ = 1000;
  bool drawing_ = false;   // inside a polyline, up to its SEQEND
  bool skipping_ = false;  // inside a polyline whose vertices are passed over
  bool sectionStart_ = false, inBlocks_ = false;
  std::string polylineLayer_;
  int flags_ = 0;
  bool paperSpace_ = false;
  Entity entity_ = Entity::Other;
  bool haveLayer_ = false;
  Kind vertexKind_ = Kind::None;
  Coordinate x_, y_;
  std::size_t entityLine_ = 0;
};

// The reading counts only when the user let it finish.
void closeBar(gfx::Progress& bar) {
  if (bar.stopped()) throw rt::Error(gfx::kProgressClosed);
  bar.close();
}

}  // namespace

Dxf2matResult dxf2mat(const std::string& infile, const Value& D) {
  Dxf2matResult result;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(infile.c_str(), "rb"), &std::fclose);
  if (!f) return result;
  const std::string message = D.isStruct() && D.isField("import_dxf")
                                  ? D.field("import_dxf").toString()
                                  : std::string("Importeren DXF file");
  const std::size_t nlines = rt::countLines(infile);
  const std::unique_ptr<gfx::Progress> bar = gfx::openProgress(message);
  try {
    Reader reader(f.get(), *bar, nlines);
    reader.run();
    f.reset();
    Value dxfdata = Value::structArray(rt::Dims(1, 1), {"multiline", "multipatch"});
    // A kind that received polylines but none of more than two points has no group at all:
    // the drawing holds nothing the map can show of that kind, and is refused as a whole.
    const auto grouped = [](const PointList& list, const char* layers) {
      Value g = groups(list);
      if (list.rows > 0 && g.isEmpty())
        throw rt::Error(std::string("No polyline on the ") + layers +
                        " layers has more than two points");
      return g;
    };
    dxfdata.setField("multiline", grouped(reader.lines, "SHP_LI"));
    dxfdata.setField("multipatch", grouped(reader.patches, "SHP_PO"));
    const std::pair<std::size_t, const char*> skipped[] = {
        {reader.meshes, "mesh polylines (polygon or polyface meshes)"},
        {reader.blockContents, "polylines inside block definitions"},
        {reader.paperSpace, "polylines in paper space"}};
    for (const auto& [n, what] : skipped)
      if (n > 0) rt::Console::line("Skipped " + std::to_string(n) + " " + what);
    if (reader.lines.rows == 0 && reader.patches.rows == 0)
      rt::Console::line("No polylines on SHP_PO or SHP_LI layers found");
    rt::Console::line("INLEZEN VOLTOOID");
    closeBar(*bar);
    result.dxfdata = std::move(dxfdata);
    result.ok = true;
  } catch (...) {
    const std::string msg = rt::errorMessage();
    try {
      bar->close();
    } catch (...) {
    }
    f.reset();
    rt::Console::line("ER IS EEN FOUT OPGETREDEN");
    rt::Console::line(msg);
    result = Dxf2matResult{};
  }
  return result;
}

Value get_multipatch(const Value& xy) {
  if (xy.isEmpty()) return Value();
  if (!xy.isDenseNumberLike() || xy.ndims() != 2 || xy.cols() < 2)
    throw rt::Error("A point list has two columns");
  PointList list;
  const std::size_t n = xy.rows();
  for (std::size_t i = 0; i < n; ++i) {
    const double x = xy.numAt0(i), y = xy.numAt0(n + i);
    if (std::isnan(x)) {
      list.separator();
      continue;
    }
    std::int32_t xi = 0, yi = 0;
    if (!toInt32(x, xi) || !toInt32(y, yi))
      throw rt::Error("Point " + std::to_string(i + 1) + " lies outside the 32-bit integer range");
    list.add(xi, yi);
  }
  return groups(list);
}

Value get_multipatch_level(const Value& x, const Value& y, double L, const Value& begins) {
  PointList list;
  for (std::size_t i = 0; i < x.numel(); ++i) {
    std::int32_t xi = 0, yi = 0;
    if (!toInt32(x.numAt0(i), xi) || !toInt32(y.numAt0(i), yi)) {
      list.add(0, 0);  // a separator row: never part of a polyline of the group
      continue;
    }
    list.add(xi, yi);
  }
  const std::size_t len = static_cast<std::size_t>(L);
  std::vector<std::size_t> b;
  for (std::size_t j = 0; j < begins.numel(); ++j) {
    const double s = begins.numAt0(j);
    if (!(s >= 1) || std::size_t(s) - 1 + len > list.x.size())
      throw rt::Error("Index exceeds matrix dimensions.");
    b.push_back(std::size_t(s) - 1);
  }
  return groupRecord(list, len, b.data(), b.size());
}

}  // namespace pelmora
