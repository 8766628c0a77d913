// Name/value options matched by unique abbreviation, the merging of one record over another,
// and a property set spread into name/value pairs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/value.h"

namespace pelmora {

// The accepted name that `name` designates: the one accepted name whose lower-case form begins
// with the lower-cased `name`. None: the accepted names are listed on the console and
// "Invalid attribute: %s" is raised; several: the candidates are listed and "Ambiguous
// attribute value: %s" is raised (an exact name that also begins a longer one is ambiguous).
std::string getproperty(std::string_view name, const std::vector<std::string>& validProps);

// Sets one field of `S` per name/value pair of `pairs` (name, value, name, value, ...), the
// field named as `validProps` writes it. An odd count raises "missing attrribute" before any
// pair is applied. An empty non-record `S` starts as a record without fields.
rt::Value varargin2struct(rt::Value S, const std::vector<std::string>& validProps,
                          const rt::ValueList& pairs);

// `copyto` with the fields of `copyfrom` laid over it, recursively where both sides hold a
// record; fields only `copyto` has keep their values. An empty `copyfrom` gives `copyto`.
rt::Value copystructure(const rt::Value& copyfrom, rt::Value copyto);

// A property set (a record of property names and values, as the constants record holds them)
// followed by further name/value pairs, as the creation arguments of a graphics object.
rt::ValueList withProps(const rt::Value& set, rt::ValueList more);

}  // namespace pelmora
