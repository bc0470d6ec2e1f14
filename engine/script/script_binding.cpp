#include "engine/script/script_binding.h"

#include <cfloat>
#include <cmath>
#include <string>

namespace script_binding {

namespace {
int TagOf(lua_State* L, const Arg& arg) {
  switch (arg.kind) {
    case Kind::Number:
      return LUA_TNUMBER;
    case Kind::String:
      return LUA_TSTRING;
    case Kind::Flag:
      return tolua_tag(L, "bool");
    case Kind::Pointer:
      return LUA_TUSERDATA;
    case Kind::Object:
      return tolua_tag(L, arg.type ? arg.type : "");
  }
  return LUA_NOTAG;
}
}  // namespace

bool CheckArgs(lua_State* L, int first, std::initializer_list<Arg> args) {
  int pos = first;
  for (const Arg& arg : args) {
    const int tag = TagOf(L, arg);
    // An unregistered user type accepts nothing: its tag would otherwise be
    // taken for a basic type.
    if (tag == LUA_NOTAG || !tolua_istype(L, pos, tag, 0)) return false;
    ++pos;
  }
  return tolua_isnoobj(L, pos) != 0;
}

int ReportError(lua_State* L, const char* scriptName) {
  const std::string text = std::string("#ferror in function '") + (scriptName ? scriptName : "") + "'.";
  tolua_error(L, text.c_str());
  return 0;
}

int32_t ToInt32(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

uint32_t ToUInt32(double value) {
  // Through a 64-bit integer, as the compiled engine converts to unsigned.
  if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

float ToFloat(double value) {
  if (std::isfinite(value) && std::fabs(value) > static_cast<double>(FLT_MAX)) {
    // Beyond the largest float: round-to-nearest still gives FLT_MAX up to
    // half an ulp above it, infinity past that.
    const double limit = static_cast<double>(FLT_MAX) * (1.0 + std::ldexp(1.0, -25));
    if (std::fabs(value) < limit) return value > 0 ? FLT_MAX : -FLT_MAX;
    return value > 0 ? INFINITY : -INFINITY;
  }
  return static_cast<float>(value);
}

int32_t GetInt(lua_State* L, int pos) { return ToInt32(tolua_getnumber(L, pos, 0)); }
float GetFloat(lua_State* L, int pos) { return ToFloat(tolua_getnumber(L, pos, 0)); }
const char* GetString(lua_State* L, int pos) { return tolua_getstring(L, pos, nullptr); }
bool GetFlag(lua_State* L, int pos) { return tolua_getbool(L, pos, 0) != 0; }
void* GetPointer(lua_State* L, int pos) { return tolua_getuserdata(L, pos, nullptr); }

}  // namespace script_binding
