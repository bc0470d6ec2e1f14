#!/usr/bin/env python3
"""Lists every function of the engine and the game that can run a script.

Reads the compile commands CMake writes, parses each translation unit with
libclang, and builds a call graph of the project's own code:
  - direct calls, constructors, and destructors (delete, locals, members,
    and the standard owners: unique_ptr, shared_ptr and the containers);
  - virtual calls, which reach every override in the classes derived from
    the static type (the hierarchy is resolved here, from the bases);
  - calls through a function pointer, which reach every function whose
    address is taken somewhere with the same function type;
  - lambdas, as nodes of their own, called by the function that defines them;
  - the edges in hand_edges.txt, for what no parser sees (callbacks kept in
    std::function, captureless lambdas stored as pointers, ...).
The entries are the functions that call the interpreter's own run functions
(lua_call, lua_rawcall, lua_dostring, lua_dobuffer, lua_dofile); the tool
follows their callers upward and writes, for each function that can reach
one, a path to it, then every call in such a function's body to another such
function, with a first classification of what the caller reads afterwards.

Run through run.sh, which installs libclang's bindings and configures the
build folder whose compile commands are read.
"""

import argparse
import hashlib
import json
import multiprocessing
import os
import re
import shlex
import sys
import time
from bisect import bisect_left
from collections import defaultdict, deque

SINKS = ("lua_call", "lua_rawcall", "lua_dostring", "lua_dobuffer", "lua_dofile")
# Folders whose code is parsed, and those whose functions the list reports.
PARSED = ("engine/", "game/", "platform/", "app/")
REPORTED = ("engine/", "game/")
# Methods of the standard owners that may destroy what they hold.
DESTROYING = {"reset", "clear", "erase", "pop_back", "pop_front", "operator=", "resize", "assign", "swap",
              "remove", "erase_if", "extract", "~unique_ptr", "~shared_ptr"}
OWNERS = {"unique_ptr", "shared_ptr"}
# A callable of a template's own parameter type is what its caller passed
# in: a lambda, whose calls its defining function has.
PASSED_IN = re.compile(r"type-parameter|\(const auto\)|\(auto\)")
# Names of the standard containers' members, which dependent calls in
# templates use on containers of their parameter type.
STANDARD_NAMES = {"size", "push_back", "emplace_back", "clear", "reserve", "back", "front", "begin", "end",
                  "cbegin", "cend", "empty", "resize", "data", "find", "get", "move", "pop_back", "insert",
                  "erase"}
# Pointers into the libraries the platform opens at run time call none of
# our code.
EXTERNAL_POINTERS = re.compile(r"_cairo|cups|OggVorbis|vorbis_|_http_s|_FcPattern|xvid|SDL_")
NOT_OWNED = {"allocator", "less", "default_delete", "hash", "equal_to", "char_traits", "greater", "weak_ptr",
             "span", "basic_string_view", "reference_wrapper", "function"}


# ---------------------------------------------------------------------------
# Extraction: one translation unit at a time, in worker processes.

_ci = None
_index = None
_repo = None
_seen = set()  # definitions already read by this worker (headers repeat)
_relcache = {}
_owncache = {}


def _init_worker(repo):
    global _ci, _index, _repo
    import clang.cindex as ci
    _ci = ci
    _index = ci.Index.create()
    _repo = repo


def rel(name):
    r = _relcache.get(name)
    if r is None:
        path = os.path.realpath(name)
        r = os.path.relpath(path, _repo) if path.startswith(_repo + os.sep) else None
        _relcache[name] = r
    return r


def in_project(cursor):
    f = cursor.location.file
    if f is None:
        return None
    r = rel(f.name)
    if r is None or not r.startswith(PARSED):
        return None
    return r


def qualified(cursor):
    parts = []
    c = cursor.semantic_parent
    K = _ci.CursorKind
    while c is not None and c.kind != K.TRANSLATION_UNIT:
        if c.kind == K.NAMESPACE:
            parts.append(c.spelling or "(anonymous)")
        elif c.kind in (K.CLASS_DECL, K.STRUCT_DECL, K.CLASS_TEMPLATE, K.UNION_DECL,
                        K.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION):
            parts.append(c.spelling or "(anonymous)")
        elif c.kind in FUNC_KINDS():
            parts.append(c.spelling)
        c = c.semantic_parent
    return "::".join(reversed(parts))


_fk = None


def FUNC_KINDS():
    global _fk
    if _fk is None:
        K = _ci.CursorKind
        _fk = (K.FUNCTION_DECL, K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR, K.CONVERSION_FUNCTION,
               K.FUNCTION_TEMPLATE)
    return _fk


def func_key(cursor):
    """The graph's name of a function: its USR; a destructor is named by its
    class, so that implicit and explicit destruction meet; a function of
    internal linkage also by its file."""
    K = _ci.CursorKind
    # A call names a template's specialization; the graph has the template.
    tmpl = _ci.conf.lib.clang_getSpecializedCursorTemplate(cursor)
    if tmpl is not None and not tmpl.kind.is_invalid() and tmpl.kind != K.NO_DECL_FOUND:
        cursor = tmpl
    if cursor.kind == K.DESTRUCTOR:
        return "dtor:" + class_usr(cursor.semantic_parent)
    usr = cursor.get_usr()
    try:
        internal = cursor.linkage == _ci.LinkageKind.INTERNAL
    except ValueError:
        internal = False
    if internal:
        f = cursor.location.file
        usr += "|" + (rel(f.name) or f.name if f else "")
    return usr


def owned_classes(t):
    """Classes an object of type t destroys with itself: (usr, virtual)."""
    t = t.get_canonical()
    spelling = t.spelling
    hit = _owncache.get(spelling)
    if hit is not None:
        return hit
    _owncache[spelling] = ()
    out = []
    T = _ci.TypeKind
    if t.kind == T.RECORD:
        decl = t.get_declaration()
        name = decl.spelling
        if in_project(decl):
            out.append((class_usr(decl), False))
        elif name in OWNERS:
            arg = t.get_template_argument_type(0).get_canonical()
            d = arg.get_declaration()
            if arg.kind == T.RECORD and in_project(d):
                out.append((class_usr(d), True))
        elif name not in NOT_OWNED:
            for i in range(max(0, t.get_num_template_arguments())):
                out.extend(owned_classes(t.get_template_argument_type(i)))
    elif t.kind in (T.CONSTANTARRAY,):
        out.extend(owned_classes(t.element_type))
    result = tuple(dict.fromkeys(out))
    _owncache[spelling] = result
    return result


def class_usr(decl):
    """A class's name in the graph: a template's specialization is named by
    its template, whose methods are the ones parsed."""
    tmpl = _ci.conf.lib.clang_getSpecializedCursorTemplate(decl)
    if tmpl is not None and not tmpl.kind.is_invalid() and tmpl.kind != _ci.CursorKind.NO_DECL_FOUND:
        return tmpl.get_usr()
    return decl.get_usr()


def method_sig(cursor):
    try:
        args = [a.type.get_canonical().spelling for a in cursor.get_arguments()]
    except Exception:
        args = []
    return "(" + ",".join(args) + ")" + (" const" if cursor.is_const_method() else "")


class Scope:
    """A function or a lambda body: its calls and the events the
    classification reads (member reads, reads of local pointers, watches,
    loops)."""

    def __init__(self, key, name, file, start, end, kind):
        self.key, self.name, self.file, self.start, self.end, self.kind = key, name, file, start, end, kind
        self.calls = []  # dicts
        self.events = []  # (offset, kind, name)
        self.loops = []  # (start, end, kind)
        self.watch_decls = {}  # usr -> offset
        self.callees = set()  # offsets of the names of called functions
        self.lambda_vars = {}  # usr of a local holding a lambda -> the lambda's key
        self.cls = ""  # the class of `this`, for a method and its lambdas


def parse_tu(entry):
    ci = _ci
    K = ci.CursorKind
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    args = args[1:]
    out_args = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a == "-c" or a == entry["file"]:
            continue
        out_args.append(a)
    os.chdir(entry["directory"])
    t0 = time.time()
    tu = _index.parse(entry["file"], args=out_args + ["-Wno-everything"])
    errors = [str(d) for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
    result = {"file": entry["file"], "errors": errors[:5], "functions": [], "methods": [], "classes": {},
              "calls": [], "address": [], "seconds": 0.0}
    FK = FUNC_KINDS()
    CLASS_KINDS = (K.CLASS_DECL, K.STRUCT_DECL, K.CLASS_TEMPLATE, K.UNION_DECL,
                   K.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION)

    def visit_decl(c):
        k = c.kind
        if k in (K.NAMESPACE, K.LINKAGE_SPEC, K.UNEXPOSED_DECL):
            if k == K.NAMESPACE and not in_project(c):
                return
            for ch in c.get_children():
                visit_decl(ch)
            return
        if k in CLASS_KINDS:
            f = in_project(c)
            if not f:
                return
            if c.is_definition():
                usr = c.get_usr()
                cls = result["classes"].setdefault(usr, {"name": qualified(c) + ("::" if qualified(c) else "") + c.spelling,
                                                         "bases": [], "owns": [], "file": f,
                                                         "line": c.location.line})
                for ch in c.get_children():
                    if ch.kind == K.CXX_BASE_SPECIFIER:
                        d = ch.type.get_canonical().get_declaration()
                        if d is not None and d.kind != K.NO_DECL_FOUND:
                            b = class_usr(d)
                            if b not in cls["bases"]:
                                cls["bases"].append(b)
                    elif ch.kind == K.FIELD_DECL:
                        for o in owned_classes(ch.type):
                            if list(o) not in cls["owns"]:
                                cls["owns"].append(list(o))
            for ch in c.get_children():
                if ch.kind != K.CXX_BASE_SPECIFIER and ch.kind != K.FIELD_DECL:
                    visit_decl(ch)
            return
        if k == K.VAR_DECL:
            # A table at file or class scope may hold functions' addresses.
            f = in_project(c)
            if f:
                holder = Scope("(initializer of %s)" % c.spelling, c.spelling, f, c.location.line,
                               c.extent.end.line, "data")
                for ch in c.get_children():
                    visit(ch, holder, [], [], None, None, c)
            return
        if k in FK:
            f = in_project(c)
            if not f:
                return
            if k in (K.CXX_METHOD, K.DESTRUCTOR, K.FUNCTION_TEMPLATE) and c.semantic_parent is not None \
                    and c.semantic_parent.kind in CLASS_KINDS:
                virtual = c.is_virtual_method() if k != K.FUNCTION_TEMPLATE else False
                result["methods"].append({"key": func_key(c), "cls": c.semantic_parent.get_usr(),
                                          "name": c.spelling, "sig": method_sig(c), "virtual": virtual,
                                          "pure": c.is_pure_virtual_method() if virtual else False})
            if c.is_definition():
                ident = (f, c.extent.start.offset)
                if ident in _seen:
                    return
                _seen.add(ident)
                read_function(c, f)
            return

    def read_function(c, f):
        key = func_key(c)
        parent_q = qualified(c)
        name = (parent_q + "::" if parent_q else "") + c.displayname
        scope = Scope(key, name, f, c.extent.start.line, c.extent.end.line, "function")
        if c.kind in (K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR, K.CONVERSION_FUNCTION, K.FUNCTION_TEMPLATE) \
                and c.semantic_parent is not None and c.semantic_parent.kind in CLASS_KINDS:
            scope.cls = parent_q
        scopes = [scope]
        if c.kind == K.DESTRUCTOR:
            # The implicit part of a destructor: its members and bases.
            cls_usr = c.semantic_parent.get_usr()
            scope.calls.append({"callee": "dtor-members:" + cls_usr, "kind": "direct", "line": c.extent.end.line,
                                "col": 0, "start": c.extent.end.offset, "end": c.extent.end.offset,
                                "fe": None, "callee_name": "(members and bases)", "lambda": False})
        walk(c, scope, scopes, [], None, c)
        for s in scopes:
            classify(s)
            result["functions"].append({"key": s.key, "name": s.name, "file": s.file, "start": s.start,
                                        "end": s.end, "kind": s.kind, "calls": s.calls})

    def walk(c, scope, scopes, stack, fe, fn_cursor):
        """stack: the kinds of the ancestors; fe: the full expression being
        read (its extent), or None outside expressions."""
        for ch in c.get_children():
            visit(ch, scope, scopes, stack, fe, fn_cursor, c)

    def pointee_class(t):
        """The class a pointer or reference points to, qualified; "" else."""
        if t.kind in (ci.TypeKind.POINTER, ci.TypeKind.LVALUEREFERENCE, ci.TypeKind.RVALUEREFERENCE):
            d = t.get_pointee().get_canonical().get_declaration()
            if d is not None and d.kind in CLASS_KINDS:
                q = qualified(d)
                return (q + "::" if q else "") + d.spelling
        return ""

    def lambda_key(scope, lam):
        return "%s#lambda@%s:%d:%d" % (scope.key.split("#lambda@")[0], scope.file, lam.location.line,
                                       lam.location.column)

    def passed_callables(scope, call):
        """What a call hands its callee to call: the lambdas and functions in
        its arguments (also through a local that holds a lambda, or a
        conversion to std::function), and whether it forwards one of its own
        caller's parameters."""
        out = []
        try:
            args = list(call.get_arguments())
        except Exception:
            args = []
        for arg in args:
            todo = [arg]
            while todo:
                c = todo.pop()
                if c.kind == K.LAMBDA_EXPR:
                    out.append(lambda_key(scope, c))
                    continue
                if c.kind == K.DECL_REF_EXPR:
                    ref = c.referenced
                    if ref is None:
                        continue
                    if ref.kind == K.VAR_DECL and ref.get_usr() in scope.lambda_vars:
                        out.append(scope.lambda_vars[ref.get_usr()])
                    elif ref.kind == K.PARM_DECL:
                        out.append("forward")
                    elif ref.kind in FUNC_KINDS():
                        out.append(func_key(ref))
                    continue
                if c.kind == K.CALL_EXPR:
                    r = c.referenced
                    if r is None or r.kind != K.CONSTRUCTOR:
                        continue
                if c.kind in (K.UNEXPOSED_EXPR, K.CALL_EXPR, K.PAREN_EXPR, K.UNARY_OPERATOR):
                    todo.extend(c.get_children())
        return sorted(set(out))

    def member_pointer_call(call):
        """(obj->*pointer)(...): the pointer's class and function type, in
        the form an address taken of a method is kept."""
        first = next(iter(call.get_children()), None)
        while first is not None and first.kind in (K.UNEXPOSED_EXPR, K.PAREN_EXPR):
            first = next(iter(first.get_children()), None)
        if first is None or first.kind != K.BINARY_OPERATOR:
            return None
        for operand in first.get_children():
            t = operand.type.get_canonical()
            if t.kind == ci.TypeKind.MEMBERPOINTER:
                cls = t.get_class_type().get_canonical().get_declaration()
                return "member of %s: %s" % (class_usr(cls), t.get_pointee().get_canonical().spelling)
        return None

    def overload_candidates(call):
        """A dependent call of a named function or member (in a template):
        the functions its name may mean, as the parser found them."""
        first = next(iter(call.get_children()), None)
        if first is None:
            return []
        for d in first.walk_preorder():
            if d.kind == K.OVERLOADED_DECL_REF:
                n = ci.conf.lib.clang_getNumOverloadedDecls(d)
                out = []
                for i in range(n):
                    cand = ci.conf.lib.clang_getOverloadedDecl(d, i)
                    if cand.kind == K.USING_DECLARATION or cand.kind.value == 0:
                        continue
                    if cand.kind in FUNC_KINDS():
                        out.append(cand)
                return out
            if d.kind in (K.LAMBDA_EXPR, K.CALL_EXPR) and d != first:
                break
        return []

    def unresolved_name(call):
        """The name a call spells when the parser could not resolve it (a
        dependent call in a template): the callee's last identifier."""
        if call.spelling:
            return call.spelling
        first = next(iter(call.get_children()), None)
        name = ""
        if first is not None:
            for tok in first.get_tokens():
                if tok.kind == ci.TokenKind.IDENTIFIER:
                    name = tok.spelling
        return name

    compound_kids = {}

    def flow_after(stack, ch):
        """What of the scope can run after the call, beyond source order:
        the branch an if leaves out (an else of the branch the call is in),
        the return that certainly follows the call in a block around it, and
        whether a break or that return leaves the loop around it."""
        excluded = []
        cut = None
        leaves_loop = False
        chain = stack + [ch]
        for i in range(len(chain) - 2, -1, -1):
            a, child = chain[i], chain[i + 1]
            if a.kind in (K.LAMBDA_EXPR,):
                break
            if a.kind in (K.IF_STMT, K.CONDITIONAL_OPERATOR):
                kids = list(a.get_children())
                if len(kids) >= 3 and kids[-2] == child and \
                        (a.kind == K.CONDITIONAL_OPERATOR or child.kind.is_statement()):
                    excluded.append((kids[-1].extent.start.offset, kids[-1].extent.end.offset))
            elif a.kind == K.COMPOUND_STMT:
                key = (a.extent.start.offset, a.extent.end.offset)
                kids = compound_kids.get(key)
                if kids is None:
                    kids = [(g.kind, g.extent.start.offset, g.extent.end.offset) for g in a.get_children()]
                    compound_kids[key] = kids
                after = False
                for kind, s0, e0 in kids:
                    if s0 == child.extent.start.offset:
                        after = True
                        continue
                    if after and kind == K.RETURN_STMT:
                        if cut is None or e0 < cut:
                            cut = e0
                        leaves_loop = True
                        break
                    if after and kind == K.BREAK_STMT and not any(
                            x.kind == K.SWITCH_STMT for x in chain[i:]):
                        leaves_loop = True
                        break
            elif a.kind in (K.FOR_STMT, K.CXX_FOR_RANGE_STMT, K.WHILE_STMT, K.DO_STMT, K.SWITCH_STMT):
                # A break or return found below this loop ends it; above
                # it they would end an outer one.
                if a.kind != K.SWITCH_STMT:
                    break
        return {"excluded": excluded, "cut": cut, "leaves_loop": leaves_loop}

    current = {"stack": []}  # the ancestors of the node being read

    def add_call(scope, ch, callee, kind, callee_name, fe, extra=None):
        stack = current["stack"]
        ext = ch.extent
        if ch.kind == K.CALL_EXPR:
            passes = passed_callables(scope, ch)
            if passes:
                extra = dict(extra or {}, passes=passes)
        extra = dict(extra or {}, flow=flow_after(stack, ch))
        d = {"callee": callee, "kind": kind, "line": ch.location.line, "col": ch.location.column,
             "start": ext.start.offset, "end": ext.end.offset, "fe": fe, "callee_name": callee_name,
             "lambda": scope.kind == "lambda"}
        if extra:
            d.update(extra)
        scope.calls.append(d)

    def visit(ch, scope, scopes, stack, fe, fn_cursor, parent):
        current["stack"] = stack
        k = ch.kind
        if k.is_expression() and fe is None:
            fe = (ch.extent.start.offset, ch.extent.end.offset)
        elif k.is_statement() or k.is_declaration():
            if k != K.LAMBDA_EXPR:
                fe = None
        if k == K.LAMBDA_EXPR:
            line = ch.location.line
            lkey = lambda_key(scope, ch)
            outer = scope.name.split("::<lambda")[0]
            ls = Scope(lkey, "%s::<lambda at line %d>" % (outer, line), scope.file, line, ch.extent.end.line,
                       "lambda")
            ls.cls = scope.cls
            scopes.append(ls)
            add_call(scope, ch, lkey, "defines", "<lambda at line %d>" % line, fe)
            inner = []
            for sub in ch.get_children():
                visit(sub, ls, scopes, inner, None, fn_cursor, ch)
            return
        if k == K.CALL_EXPR:
            # The callee's own name is its first child, maybe behind the
            # conversion of a function to its pointer: not an address taken.
            first = next(iter(ch.get_children()), None)
            while first is not None and first.kind == K.UNEXPOSED_EXPR:
                first = next(iter(first.get_children()), None)
            if first is not None and first.kind == K.DECL_REF_EXPR:
                scope.callees.add(first.extent.start.offset)
            ref = ch.referenced
            member = member_pointer_call(ch) if ref is None else None
            if member is not None:
                add_call(scope, ch, "fnptr:" + member, "pointer", "member pointer", fe)
            elif ref is None:
                candidates = overload_candidates(ch)
                if candidates:
                    for cand in candidates:
                        cq = qualified(cand)
                        virtual = cand.kind == K.CXX_METHOD and cand.is_virtual_method()
                        add_call(scope, ch, func_key(cand), "virtual" if virtual else "direct",
                                 (cq + "::" if cq else "") + cand.spelling, fe,
                                 {"sink": cand.spelling in SINKS and cand.kind == K.FUNCTION_DECL})
                else:
                    n = unresolved_name(ch)
                    add_call(scope, ch, "name:" + n, "unresolved", n, fe)
            elif ref.kind in FUNC_KINDS():
                rq = qualified(ref)
                rname = (rq + "::" if rq else "") + ref.spelling
                kind = "direct"
                if ref.kind in (K.CXX_METHOD, K.DESTRUCTOR) and ref.is_virtual_method():
                    kids = list(ch.get_children())
                    qual = False
                    if kids and kids[0].kind == K.MEMBER_REF_EXPR:
                        qual = any(g.kind in (K.TYPE_REF, K.NAMESPACE_REF, K.TEMPLATE_REF)
                                   for g in kids[0].get_children())
                    if not qual:
                        kind = "virtual"
                if ref.spelling == "operator()" and rq.startswith("std::") and "function" in rq:
                    kids = list(ch.get_children())
                    tspell = kids[0].type.get_canonical().spelling if kids else "?"
                    add_call(scope, ch, "stdfn:" + tspell, "stdfunction", tspell, fe,
                             {"holder": kids[0].spelling if kids else ""})
                else:
                    add_call(scope, ch, func_key(ref), kind, rname, fe,
                             {"sink": ref.spelling in SINKS and ref.kind == K.FUNCTION_DECL})
                if rq.startswith("std::") and ref.spelling in DESTROYING:
                    kids = list(ch.get_children())
                    obj = None
                    if kids and kids[0].kind == K.MEMBER_REF_EXPR:
                        sub = list(kids[0].get_children())
                        obj = sub[0] if sub else None
                    elif ref.spelling == "operator=" and kids:
                        obj = kids[0]
                    if obj is not None:
                        for usr, virt in owned_classes(obj.type):
                            add_call(scope, ch, "dtor:" + usr, "dtor-virtual" if virt else "dtor",
                                     "~" + usr, fe)
            elif ref.kind in (K.VAR_DECL, K.FIELD_DECL, K.PARM_DECL):
                t = ref.type.get_canonical()
                if t.kind == ci.TypeKind.POINTER:
                    t = t.get_pointee()
                add_call(scope, ch, "fnptr:" + t.get_canonical().spelling, "pointer",
                         ref.spelling, fe)
            else:
                n = unresolved_name(ch)
                add_call(scope, ch, "name:" + n, "unresolved", n, fe)
        elif k == K.CXX_DELETE_EXPR:
            kids = list(ch.get_children())
            if kids:
                t = kids[0].type.get_canonical()
                if t.kind == ci.TypeKind.POINTER:
                    for usr, virt in owned_classes(t.get_pointee()):
                        add_call(scope, ch, "dtor:" + usr, "dtor-virtual", "~" + usr, fe)
        elif k == K.VAR_DECL:
            init = [g for g in ch.get_children() if g.kind not in (K.TYPE_REF, K.NAMESPACE_REF, K.TEMPLATE_REF)]
            while init and init[-1].kind == K.UNEXPOSED_EXPR:
                init = list(init[-1].get_children())
            if init and init[-1].kind == K.LAMBDA_EXPR:
                scope.lambda_vars[ch.get_usr()] = lambda_key(scope, init[-1])
            t = ch.type.get_canonical()
            if t.kind == ci.TypeKind.RECORD:
                if "CWatch" in t.spelling or "WatchSnapshot" in t.spelling:
                    scope.watch_decls[ch.get_usr()] = ch.extent.start.offset
                for usr, virt in owned_classes(t):
                    # Destroyed where its scope ends; listed at its declaration.
                    add_call(scope, ch, "dtor:" + usr, "dtor-virtual" if virt else "dtor", "~" + usr, None,
                             {"local": ch.spelling})
        elif k == K.MEMBER_REF_EXPR:
            kids = [g for g in ch.get_children() if g.kind not in (K.TYPE_REF, K.NAMESPACE_REF, K.TEMPLATE_REF)]
            if not kids or kids[0].kind == K.CXX_THIS_EXPR:
                scope.events.append((ch.extent.start.offset, "this", ch.spelling, scope.cls))
        elif k == K.CXX_THIS_EXPR:
            if parent is None or parent.kind != K.MEMBER_REF_EXPR:
                scope.events.append((ch.extent.start.offset, "this", "this", scope.cls))
        elif k == K.DECL_REF_EXPR:
            ref = ch.referenced
            if ref is not None:
                if ref.kind in (K.VAR_DECL, K.PARM_DECL):
                    try:
                        local = ref.linkage == ci.LinkageKind.NO_LINKAGE
                    except ValueError:
                        local = False
                    if local and not ref.spelling.startswith("__"):  # not a range-for's own variables
                        t = ref.type.get_canonical()
                        sp = t.spelling
                        if "CWatch" in sp or "WatchSnapshot" in sp:
                            scope.events.append((ch.extent.start.offset, "watch", ch.spelling, ""))
                        elif "unique_ptr" in sp or "shared_ptr" in sp:
                            pass
                        elif t.kind in (ci.TypeKind.POINTER, ci.TypeKind.LVALUEREFERENCE,
                                        ci.TypeKind.RVALUEREFERENCE) or "iterator" in sp \
                                or "string_view" in sp or "span<" in sp:
                            if t.kind in (ci.TypeKind.LVALUEREFERENCE, ci.TypeKind.RVALUEREFERENCE) and \
                                    t.get_pointee().get_canonical().kind in SCALAR_KINDS():
                                pass
                            else:
                                scope.events.append((ch.extent.start.offset, "local", ch.spelling, pointee_class(t)))
                elif ref.kind in FUNC_KINDS() and not ref.spelling.startswith("operator"):
                    # A function named but not called here: its address is
                    # taken (a call's own name is its callee, skipped below).
                    if ch.extent.start.offset not in scope.callees:
                        ftype = ref.type.get_canonical().spelling
                        if ref.kind == K.CXX_METHOD and not ref.is_static_method():
                            # Only a pointer to a member reaches it.
                            ftype = "member of %s: %s" % (ref.semantic_parent.get_usr(), ftype)
                        result["address"].append({"key": func_key(ref),
                                                  "type": ftype,
                                                  "name": ref.spelling, "file": scope.file,
                                                  "line": ch.location.line, "holder": scope.key})
        if k in (K.FOR_STMT, K.CXX_FOR_RANGE_STMT, K.WHILE_STMT, K.DO_STMT):
            scope.loops.append((ch.extent.start.offset, ch.extent.end.offset,
                                {K.FOR_STMT: "for", K.CXX_FOR_RANGE_STMT: "range-for", K.WHILE_STMT: "while",
                                 K.DO_STMT: "do"}[k]))
        stack.append(ch)
        for sub in ch.get_children():
            visit(sub, scope, scopes, stack, fe, fn_cursor, ch)
        stack.pop()

    for top in tu.cursor.get_children():
        if in_project(top) or top.kind == K.LINKAGE_SPEC:
            visit_decl(top)
    deps = {rel(tu.spelling) or tu.spelling}
    for inc in tu.get_includes():
        r = rel(inc.include.name)
        if r is not None:
            deps.add(r)
    result["deps"] = sorted(deps)
    result["seconds"] = time.time() - t0
    return result


_sk = None


def SCALAR_KINDS():
    global _sk
    if _sk is None:
        T = _ci.TypeKind
        _sk = (T.BOOL, T.CHAR_S, T.CHAR_U, T.SCHAR, T.UCHAR, T.SHORT, T.USHORT, T.INT, T.UINT, T.LONG, T.ULONG,
               T.LONGLONG, T.ULONGLONG, T.FLOAT, T.DOUBLE, T.ENUM)
    return _sk


def classify(scope):
    """What the scope reads after each call, for the classification the
    graph makes (classify_call): source order stands for the order of
    execution; a call inside a loop is a walk, whose next round reads what
    came before the call, unless a break or a return that follows the call
    leaves the loop."""
    events = sorted(scope.events)
    offsets = [e[0] for e in events]
    for call in scope.calls:
        flow = call.pop("flow", None) or {"excluded": [], "cut": None, "leaves_loop": False}
        if call["kind"] in ("dtor", "dtor-virtual") and call.get("local"):
            call["walk"] = "scope end"
            continue
        loop = None
        for (s, e, kind) in scope.loops:
            if s <= call["start"] < e and (loop is None or s > loop[0]):
                loop = (s, e, kind)
        if loop is not None and not flow["leaves_loop"]:
            call["walk"] = loop[2]
            continue
        # After the call: what follows it in the source, up to a return that
        # certainly follows, less an else branch it cannot reach; and what its
        # own statement read before it but uses after it.
        after = [ev for ev in events[bisect_left(offsets, call["end"]):]
                 if (flow["cut"] is None or ev[0] < flow["cut"])
                 and not any(s <= ev[0] < e for s, e in flow["excluded"])]
        if call["fe"] is not None:
            fs, fe = call["fe"]
            before = [ev for ev in events if fs <= ev[0] < fe and not (call["start"] <= ev[0] < call["end"])
                      and ev[0] < call["end"]]
            after = before + after
        seen = []
        for ev in after:
            item = [ev[1], ev[2], ev[3]]
            if item not in seen:
                seen.append(item)
        call["after"] = seen
    for call in scope.calls:
        call.pop("fe", None)
        call.pop("start", None)
        call.pop("end", None)


# ---------------------------------------------------------------------------
# The graph.

def load_lasting(path):
    """Classes whose objects outlive every script: `Class  # why` a line."""
    lasting = {}
    if not path:
        return lasting
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            if "#" not in line or not line.split("#", 1)[1].strip():
                raise SystemExit("%s:%d: every class says why it outlives scripts, after a '#'" % (path, number))
            lasting[text] = line.split("#", 1)[1].strip()
    return lasting


def classify_call(call, lasting):
    """The first classification of a call (see the README): a finder for
    review, not a proof."""
    if "class" in call:
        return
    walk = call.get("walk")
    if walk == "scope end":
        call["class"] = "scope end"
        return
    if walk:
        call["class"] = "walk (%s)" % walk
        return
    after = call.get("after", [])
    kept = [a for a in after if a[0] == "watch" or a[2] not in lasting]
    reads = [a for a in kept if a[0] != "watch"]
    if not reads:
        owners = sorted({a[2] for a in after if a[0] != "watch" and a[2] in lasting})
        if owners:
            call["class"] = "owners only"
            call["reads"] = owners
        else:
            call["class"] = "nothing read"
        return
    if kept[0][0] == "watch":
        call["class"] = "guarded"
        call["reads"] = [kept[0][1]]
        return
    call["class"] = "to review"
    names = []
    for a in reads:
        if a[1] not in names:
            names.append(a[1])
        if len(names) == 4:
            break
    call["reads"] = names


def load_verdicts(folder):
    """The reviews of call sites: every file of the folder holds lines
    `file caller -> callee: what the site is or became`, matched against the
    site lines of the report by file, caller and callee as printed there."""
    verdicts = {}
    if not folder or not os.path.isdir(folder):
        return verdicts
    for entry in sorted(os.listdir(folder)):
        if not entry.endswith(".txt"):
            continue
        with open(os.path.join(folder, entry), encoding="utf-8") as f:
            for number, text in enumerate(f, 1):
                text = text.strip()
                if not text or text.startswith("#"):
                    continue
                m = re.match(r"(\S+)\s+(.+?)\s+->\s+(.+?):\s+(.+)$", text)
                if not m:
                    sys.exit("%s:%d: not `file caller -> callee: verdict`" % (entry, number))
                key = (m.group(1), m.group(2), m.group(3))
                if key in verdicts:
                    sys.exit("%s:%d: %s %s -> %s is reviewed twice" % ((entry, number) + key))
                verdicts[key] = {"text": m.group(4), "where": "%s:%d" % (entry, number), "used": False}
    return verdicts


def load_hand_edges(path):
    edges = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            cut = "-/->" in text
            arrow = "-/->" if cut else "->"
            if arrow not in text:
                raise SystemExit("%s:%d: expected 'caller -> callee' or 'caller -/-> callee'" % (path, number))
            a, b = (s.strip() for s in text.split(arrow, 1))
            comment = line.split("#", 1)[1].strip() if "#" in line else ""
            if not comment:
                raise SystemExit("%s:%d: every hand edge says why, after a '#'" % (path, number))
            edges.append((a, b, number, comment, cut))
    return edges


def module_of(path):
    """engine/ui/key_focus.h -> engine/ui"""
    return "/".join(path.split("/")[:2])


def base_name(display):
    """Class::Method(args) -> Class::Method; lambdas keep their marker."""
    if "::<lambda" in display:
        return base_name(display.split("::<lambda")[0]) + "::<lambda>"
    depth = 0
    for i, ch in enumerate(display):
        if ch == "(" and depth == 0 and i > 0 and not display.startswith("(anonymous)", i):
            return display[:i].rstrip()
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
    return display


def build(results, hand_path, lasting):
    functions = {}
    methods = {}
    classes = {}
    address = []
    for r in results:
        for f in r["functions"]:
            old = functions.get(f["key"])
            if old is None or (len(f["calls"]) > len(old["calls"])):
                functions[f["key"]] = f
        for m in r["methods"]:
            methods.setdefault(m["key"], m)
        for usr, c in r["classes"].items():
            old = classes.get(usr)
            if old is None:
                classes[usr] = c
            else:
                for b in c["bases"]:
                    if b not in old["bases"]:
                        old["bases"].append(b)
                for o in c["owns"]:
                    if o not in old["owns"]:
                        old["owns"].append(o)
        address.extend(r["address"])

    derived = defaultdict(set)
    for usr, c in classes.items():
        for b in c["bases"]:
            derived[b].add(usr)

    def all_derived(usr):
        out, todo = set(), [usr]
        while todo:
            for d in derived.get(todo.pop(), ()):
                if d not in out:
                    out.add(d)
                    todo.append(d)
        return out

    by_class_sig = defaultdict(list)
    for m in methods.values():
        by_class_sig[(m["cls"], m["name"], m["sig"])].append(m["key"])

    def overriders(key):
        m = methods.get(key)
        if m is None:
            return set()
        out = set()
        for d in all_derived(m["cls"]):
            if m["name"].startswith("~"):
                out.add("dtor:" + d)
            else:
                out.update(by_class_sig.get((d, m["name"], m["sig"]), ()))
        return out

    by_type = defaultdict(set)
    for a in address:
        by_type[a["type"]].add(a["key"])
    # A call the parser could not resolve (a dependent call in a template)
    # reaches the functions of its name in the caller's own module.
    by_name = defaultdict(set)
    for key, f in functions.items():
        by_name[(module_of(f["file"]), base_name(f["name"]).split("::")[-1])].add(key)

    # The edges: caller -> {callee: first call record}.
    edges = defaultdict(dict)
    sinks = set()

    def targets(call, caller):
        kind = call["kind"]
        callee = call["callee"]
        if kind == "virtual":
            return {callee} | overriders(callee)
        if kind == "pointer":
            return set(by_type.get(callee[len("fnptr:"):], ()))
        if kind == "dtor-virtual":
            usr = callee[len("dtor:"):]
            return {callee} | {"dtor:" + d for d in all_derived(usr)}
        if kind == "unresolved":
            return set(by_name.get((module_of(caller["file"]), callee[len("name:"):]), ()))
        if callee.startswith("dtor-members:"):
            usr = callee[len("dtor-members:"):]
            c = classes.get(usr, {"bases": [], "owns": []})
            out = {"dtor:" + b for b in c["bases"]}
            for o_usr, virt in c["owns"]:
                out.add("dtor:" + o_usr)
                if virt:
                    out.update("dtor:" + d for d in all_derived(o_usr))
            return out
        return {callee}

    for key, f in functions.items():
        for call in f["calls"]:
            classify_call(call, lasting)
            if call.get("sink"):
                sinks.add(key)
                continue
            call["targets"] = sorted(targets(call, f))
            for t in call["targets"]:
                edges[key].setdefault(t, call)

    # What a function is handed to call: a function that calls through a
    # pointer or a std::function calls the lambdas and functions its callers
    # pass it, and those its callers were passed and hand on.
    received = defaultdict(set)
    forwards = defaultdict(set)
    for key, f in functions.items():
        for call in f["calls"]:
            for t in call.get("targets", ()) if call.get("passes") else ():
                for x in call["passes"]:
                    if x == "forward":
                        forwards[t].add(key)
                    else:
                        received[t].add((x, key))
    changed = True
    while changed:
        changed = False
        for g, callers in forwards.items():
            for f in callers:
                new = received.get(f, set()) - received[g]
                if new:
                    received[g] |= new
                    changed = True
    for g, handed in received.items():
        f = functions.get(g)
        if f is None or not any(c["kind"] in ("pointer", "stdfunction", "unresolved") for c in f["calls"]):
            continue
        for x, giver in sorted(handed):
            edges[g].setdefault(x, {"callee": x, "kind": "passed", "line": f["start"], "col": 0,
                                    "callee_name": x, "lambda": False, "class": "calls what it is passed",
                                    "giver": giver, "targets": [x]})

    # Destructors that are never written are still nodes: their members.
    for usr in classes:
        dkey = "dtor:" + usr
        if dkey not in functions:
            fake = {"callee": "dtor-members:" + usr, "kind": "direct", "line": 0, "col": 0,
                    "callee_name": "(members and bases)", "lambda": False, "class": "implicit"}
            for t in targets(fake, None):
                edges[dkey].setdefault(t, fake)

    hand = []
    if hand_path:
        names = defaultdict(set)
        for key, f in functions.items():
            names[base_name(f["name"]).replace("(anonymous)::", "")].add(key)
        # A destructor never written is named as a written one would be.
        for usr, c in classes.items():
            if "dtor:" + usr not in functions:
                dtor = "%s::~%s" % (c["name"], c["name"].split("::")[-1])
                names[dtor.replace("(anonymous)::", "")].add("dtor:" + usr)
        for a, b, number, comment, cut in load_hand_edges(hand_path):
            if a == "(pointer)" and cut:
                # The function's address is taken only where no plain
                # function pointer keeps it: no call through one reaches it.
                found = False
                for y in names.get(b, ()):
                    for x, outs in edges.items():
                        if y in outs and all(c["kind"] == "pointer" for c in functions.get(x, {}).get("calls", ())
                                             if y in c.get("targets", ())):
                            del outs[y]
                            found = True
                if not found:
                    raise SystemExit("hand_edges.txt:%d: no pointer call reaches %s: the cut is stale" % (number, b))
                hand.append((a, b, comment, cut))
                continue
            ka, kb = names.get(a), names.get(b)
            if not ka or not kb:
                raise SystemExit("hand_edges.txt:%d: no function named %r" % (number, a if not ka else b))
            found = False
            for x in ka:
                for y in kb:
                    if cut:
                        if y in edges.get(x, {}):
                            del edges[x][y]
                            found = True
                        continue
                    call = {"callee": y, "kind": "hand", "line": number, "col": 0, "callee_name": b,
                            "lambda": False, "class": "hand", "why": comment}
                    edges[x].setdefault(y, call)
            if cut and not found:
                raise SystemExit("hand_edges.txt:%d: %s calls no %s: the cut is stale" % (number, a, b))
            hand.append((a, b, comment, cut))
    return functions, edges, sinks, classes, address, hand


def call_hands(functions, caller, callee):
    """What the calls of a caller to a callee hand it to call (lambdas and
    functions, "forward" for the caller's own parameters)."""
    f = functions.get(caller)
    handed = set()
    for call in f["calls"] if f else ():
        if callee in call.get("targets", ()):
            handed.update(call.get("passes", ()))
    return handed


def reaching(edges, sinks, functions):
    """Every node that reaches an entry, with its next step toward one
    (the shortest path, found breadth first from the entries), and the nodes
    that reach one only through the callables they are handed.

    A function that calls what it is handed (a template's `step(child)`)
    reaches an entry for the callers that hand it a callable reaching one,
    not for every caller: a call of it joins its caller to the entry only
    when that call hands such a callable on, or forwards the caller's own
    (the caller then depends on its callers in turn)."""
    reverse = defaultdict(set)
    for a, outs in edges.items():
        for b in outs:
            reverse[b].add(a)
    nxt = {s: None for s in sinks}
    only = set()
    queue = deque(sorted(sinks))
    seen_passed = set()
    while queue:
        n = queue.popleft()
        for p in sorted(reverse.get(n, ())):
            call = edges[p][n]
            if call["kind"] == "passed":
                status = "only"
                if p in nxt:
                    # p's callers that hand n on join now.
                    if (p, n) not in seen_passed:
                        seen_passed.add((p, n))
                        queue.append(p)
                    continue
            elif n in only:
                handed = call_hands(functions, p, n)
                if any(x != "forward" and x in nxt for x in handed):
                    status = "own"
                elif "forward" in handed:
                    status = "only"
                else:
                    continue
            else:
                status = "own"
            if p not in nxt:
                nxt[p] = n
                if status == "only":
                    only.add(p)
                queue.append(p)
            elif status == "own" and p in only:
                only.discard(p)
                nxt[p] = n
                queue.append(p)
    return nxt, only


def site_callee(cname, kind, call, callees, name):
    """The callee of a call site as the report prints it."""
    if kind == "pointer":
        return "(*%s)" % cname
    if kind in ("dtor", "dtor-virtual"):
        return name(sorted(callees)[0]) if len(callees) == 1 else "destruction of " + \
            ", ".join(base_name(name(c)) for c in sorted(callees)[:4])
    if kind == "hand":
        return ", ".join(base_name(name(c)) for c in sorted(callees))
    if kind in ("passed", "defines"):
        return base_name(name(callees[0]))
    if call["callee"].startswith("dtor-members:"):
        return "destruction of its members and bases: " + ", ".join(base_name(name(c)) for c in sorted(callees))
    return cname


def write_report(out, functions, edges, sinks, nxt, only, classes, address, hand, stats, verdicts):
    def name(key):
        f = functions.get(key)
        if f is not None:
            return f["name"]
        if key.startswith("dtor:"):
            c = classes.get(key[5:])
            return "%s::~%s (implicit)" % (c["name"], c["name"].split("::")[-1]) if c else key
        return key

    def path(key):
        steps = []
        n = nxt.get(key)
        while n is not None:
            steps.append(base_name(name(n)))
            n = nxt.get(n)
        return steps

    reported = sorted((k for k in nxt if k in functions and functions[k]["file"].startswith(REPORTED)),
                      key=lambda k: (functions[k]["file"], functions[k]["start"], functions[k]["name"]))
    others = sorted((k for k in nxt if k in functions and not functions[k]["file"].startswith(REPORTED)),
                    key=lambda k: (functions[k]["file"], functions[k]["start"]))
    implicit = sorted(k for k in nxt if k not in functions)

    sites = []
    for key in reported:
        f = functions[key]
        for call in f["calls"]:
            if call.get("sink"):
                continue
            for callee in call.get("targets", ()):
                if callee not in nxt or callee not in edges.get(key, {}):
                    continue
                if callee in only:
                    # Only what this call hands on can run a script there.
                    handed = call.get("passes", ())
                    if not any(x in nxt for x in handed if x != "forward") and \
                            not ("forward" in handed and key in nxt):
                        continue
                sites.append((f["file"], call["line"], f["name"], callee, call))
        for callee, call in edges.get(key, {}).items():
            if call["kind"] in ("hand", "passed") and callee in nxt:
                sites.append((f["file"], functions[key]["start"], f["name"], callee, call))
    # One line per call expression: its callees are merged.
    merged = {}
    for file, line, caller, callee, call in sites:
        k = (file, line, call.get("col", 0), caller, call["callee_name"], call["kind"])
        merged.setdefault(k, (call, []))[1].append(callee)
    # The printed callee of each site, by which a review names it.
    printed = {}
    for k, (call, callees) in merged.items():
        printed[k] = site_callee(k[4], k[5], call, callees, name)
    counts = defaultdict(int)
    for k, (call, callees) in merged.items():
        review = verdicts.get((k[0], base_name(k[3]), base_name(printed[k])))
        if review:
            review["used"] = True
        counts["reviewed" if review else call.get("class", "?").split(" (")[0]] += 1

    w = out.write
    w("# Functions that can run a script, and the calls between them\n")
    w("#\n# Made by tools/callgraph/run.sh (see its README); do not edit by hand.\n")
    w("# %d functions of the engine and the game, %d of the platform and the program,\n"
      "# %d implicit destructors; %d call sites: %s.\n" % (
          len(reported), len(others), len(implicit), len(merged),
          ", ".join("%d %s" % (n, c) for c, n in sorted(counts.items()))))
    w("# Parsed %d translation units, %d functions, %d classes.\n\n" % (
        stats["units"], len(functions), len(classes)))

    w("## Entries into the interpreter\n\n")
    for key in sorted(sinks, key=lambda k: (functions[k]["file"], functions[k]["start"])):
        f = functions[key]
        w("%s  %s:%d-%d\n" % (f["name"], f["file"], f["start"], f["end"]))
    w("\n## Functions that can run a script, with one path to an entry\n\n")
    for key in reported + others:
        f = functions[key]
        steps = path(key)
        w("%s  %s:%d-%d\n" % (f["name"], f["file"], f["start"], f["end"]))
        if steps:
            w("    -> %s\n" % " -> ".join(steps))
    if implicit:
        w("\n## Destructors never written that can run a script (through members), at their class\n\n")
        for key in implicit:
            steps = path(key)
            c = classes.get(key[5:])
            where = "  %s:%d-%d" % (c["file"], c["line"], c["line"]) if c else ""
            w("%s%s\n    -> %s\n" % (name(key), where, " -> ".join(steps)))

    w("\n## Call sites, by file\n\n")
    w("# line  caller -> callee [kind]  classification (what is read after)\n")
    current = None
    for k, (call, callees) in sorted(merged.items()):
        file, line, col, caller, cname, kind = k
        if file != current:
            w("\n%s\n" % file)
            current = file
        extra = ""
        if kind == "virtual":
            reach = [base_name(name(c)) for c in sorted(callees) if c != call["callee"]]
            extra = " [virtual%s]" % (": " + ", ".join(reach[:6]) + (" ..." if len(reach) > 6 else "") if reach else "")
        elif kind == "pointer":
            extra = " [through %s: %s]" % (cname, ", ".join(base_name(name(c)) for c in sorted(callees)))
        elif kind in ("dtor", "dtor-virtual"):
            if call.get("local"):
                extra = " [local %s]" % call["local"]
        elif kind == "unresolved":
            extra = " [by name: %s]" % ", ".join(base_name(name(c)) for c in sorted(callees))
        elif kind == "hand":
            extra = " [by hand: %s]" % call.get("why", "")
        elif kind == "passed":
            extra = " [passed in by %s]" % base_name(name(call["giver"]))
        where = " in a lambda" if call.get("lambda") else ""
        cls = call.get("class", "?")
        reads = call.get("reads")
        if reads:
            cls += " (%s)" % ", ".join(reads)
        review = verdicts.get((file, base_name(caller), base_name(printed[k])))
        if review:
            cls = "reviewed: %s [was %s]" % (review["text"], cls)
        w("  %5s  %s -> %s%s%s  %s\n" % (line, base_name(caller), base_name(printed[k]), extra, where, cls))

    w("\n## Calls through std::function and other indirect calls no parser resolves\n\n")
    w("# Calls through std::function, through function pointers that reach no function\n"
      "# whose address the project takes, and calls in templates that name a function of\n"
      "# the project but resolve to none in their module: each is covered by a hand edge,\n"
      "# or calls back only what its caller passed in (whose lambda its caller defines).\n\n")
    project_names = {base_name(f["name"]).split("::")[-1] for f in functions.values()}
    indirect = set()
    for key, f in functions.items():
        for call in f["calls"]:
            kind = call["kind"]
            if kind == "stdfunction":
                what = "%s (%s)" % (call.get("holder", ""), call["callee_name"])
            elif kind == "pointer" and not call.get("targets"):
                what = "through %s (%s)" % (call["callee_name"], call["callee"][len("fnptr:"):])
                if EXTERNAL_POINTERS.search(what) or PASSED_IN.search(what):
                    continue
            elif kind == "unresolved" and not call.get("targets") and \
                    call["callee_name"] in project_names and call["callee_name"] not in STANDARD_NAMES:
                what = "%s (unresolved)" % call["callee_name"]
            else:
                continue
            hand_covered = any(c.get("kind") == "hand" for c in edges.get(key, {}).values())
            indirect.add((f["file"], call["line"], base_name(f["name"]), what,
                          " [hand edge]" if hand_covered else ""))
    for file, line, caller, what, covered in sorted(indirect):
        w("  %s:%d  %s calls %s%s\n" % (file, line, caller, what, covered))

    w("\n## Edges by hand (hand_edges.txt)\n\n")
    for a, b, why, cut in hand:
        w("  %s %s %s  # %s\n" % (a, "-/->" if cut else "->", b, why))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", required=True, help="build folder with compile_commands.json")
    ap.add_argument("--repo", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--hand", default=None)
    ap.add_argument("--lasting", default=None, help="the classes whose objects outlive every script")
    ap.add_argument("--verdicts", default=None, help="folder of the reviews of call sites")
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--only", default=None, help="parse only units whose path contains this (tests of the tool)")
    ap.add_argument("--explain", default=None, help="print the path of the functions of this name, edge by edge")
    args = ap.parse_args()
    sys.setrecursionlimit(20000)
    repo = os.path.realpath(args.repo)
    build_dir = os.path.realpath(args.build)
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    units = []
    for e in commands:
        path = os.path.realpath(e["file"])
        if path.startswith(build_dir + os.sep):
            r = os.path.relpath(path, build_dir)
        else:
            r = os.path.relpath(path, repo)
        if not r.startswith(PARSED):
            continue
        if args.only and args.only not in r:
            continue
        units.append(e)
    # The largest first, so that the workers end together.
    units.sort(key=lambda e: -os.path.getsize(e["file"]))
    t0 = time.time()
    # The units whose sources, the project headers they read and this tool
    # are unchanged since the last run are taken from the cache.
    cache_path = os.path.join(build_dir, "callgraph-cache.json")
    cache = {}
    if os.path.exists(cache_path):
        with open(cache_path, encoding="utf-8") as f:
            cache = json.load(f)
    hashes = {}

    def digest(relpath):
        h = hashes.get(relpath)
        if h is None:
            try:
                with open(os.path.join(repo, relpath), "rb") as f:
                    h = hashlib.sha1(f.read()).hexdigest()
            except OSError:
                h = "missing"
            hashes[relpath] = h
        return h

    # The cache holds what the extraction made: only its code invalidates it.
    with open(os.path.abspath(__file__), "rb") as f:
        source = f.read()
    tool = hashlib.sha1(source[source.index(b"# Extraction:"):source.index(b"# The graph.")]).hexdigest()
    results, todo = [], []
    for e in units:
        old = cache.get(e["file"])
        command = e.get("command") or " ".join(e.get("arguments", []))
        if old and old["tool"] == tool and old["command"] == command and \
                all(digest(d) == h for d, h in old["hashes"].items()):
            results.append(old["result"])
        else:
            todo.append(e)
    fresh = []
    with multiprocessing.Pool(args.jobs, initializer=_init_worker, initargs=(repo,)) as pool:
        for r in pool.imap_unordered(parse_tu, todo):
            fresh.append(r)
            if os.environ.get("CALLGRAPH_VERBOSE"):
                print("%5.1f s %s" % (r["seconds"], os.path.relpath(r["file"], repo)), file=sys.stderr)
            for err in r["errors"]:
                print("parse error: %s" % err, file=sys.stderr)
    by_file = {e["file"]: e for e in units}
    for r in fresh:
        e = by_file[r["file"]]
        cache[r["file"]] = {"tool": tool, "command": e.get("command") or " ".join(e.get("arguments", [])),
                            "hashes": {d: digest(d) for d in r["deps"]}, "result": r}
    results.extend(fresh)
    cache = {k: v for k, v in cache.items() if k in by_file}
    with open(cache_path, "w", encoding="utf-8") as f:
        json.dump(cache, f)
    parse_seconds = time.time() - t0
    functions, edges, sinks, classes, address, hand = build(results, args.hand, load_lasting(args.lasting))
    nxt, only = reaching(edges, sinks, functions)
    if args.explain:
        for key, f in sorted(functions.items()):
            if base_name(f["name"]) != args.explain or key not in nxt:
                continue
            print(f["name"], f["file"], f["start"])
            n = key
            while nxt.get(n) is not None:
                call = edges[n][nxt[n]]
                print("   %s:%s [%s %s] -> %s" % (functions[n]["file"] if n in functions else "?", call["line"],
                                              call["kind"], call["callee_name"],
                                              functions[nxt[n]]["name"] if nxt[n] in functions else nxt[n]))
                n = nxt[n]
        return
    with open(args.out, "w", encoding="utf-8") as out:
        verdicts = load_verdicts(args.verdicts)
        write_report(out, functions, edges, sinks, nxt, only, classes, address, hand, {"units": len(units)},
                     verdicts)
    stale = sorted(v["where"] for v in verdicts.values() if not v["used"])
    for where in stale:
        print("%s: a review that names no call site of the list" % where, file=sys.stderr)
    reported = sum(1 for k in nxt if k in functions and functions[k]["file"].startswith(REPORTED))
    print("callgraph: %d units (%d parsed) in %.0f s; %d functions can run a script; written to %s" % (
        len(units), len(todo), parse_seconds, reported, os.path.relpath(args.out)), file=sys.stderr)


if __name__ == "__main__":
    main()
