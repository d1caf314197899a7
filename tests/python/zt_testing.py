"""Helpers of the module's tests: records as hand-written XML documents.

A record is written as (type name, [(field, value), ...]) where a value is
a text or number, or again a (type name, fields) pair for a nested record;
list records hold their elements as ("item", record) fields.
"""

import xml.etree.ElementTree as ElementTree

EPOCH = 946702800


def _escape(text):
    return str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def _write_object(out, record, depth):
    type_name, fields = record
    out.append("\t" * depth + "<object type = '%s'>\n" % type_name)
    for name, value in fields:
        if isinstance(value, tuple):
            out.append("\t" * (depth + 1) + "<%s>\n" % name)
            _write_object(out, value, depth + 2)
            out.append("\t" * (depth + 1) + "</%s>\n" % name)
        else:
            out.append("\t" * (depth + 1) + "<%s>%s</%s>\n" % (name, _escape(value), name))
    out.append("\t" * depth + "</object>\n")


def xml_doc(record):
    """The XML document of a record."""
    out = ["<version>1</version>\n"]
    _write_object(out, record, 0)
    return "".join(out)


def time_value(unix_seconds):
    """A time record holding Unix seconds."""
    return ("time", [("value", unix_seconds - EPOCH)])


def _read_object(element):
    record = {"_type": element.get("type")}
    for child in element:
        inner = child.find("object")
        value = _read_object(inner) if inner is not None else (child.text or "")
        if child.tag == "item":
            record.setdefault("items", []).append(value)
        else:
            record[child.tag] = value
    return record


def read_doc(text):
    """A record's XML document as nested dicts: field name to text, nested
    records as dicts with their "_type", list elements under "items"."""
    assert text is not None, "the converter gave no record"
    root = ElementTree.fromstring("<doc>" + text + "</doc>")
    return _read_object(root.find("object"))


def items(record):
    """The elements of a list record."""
    return record.get("items", [])
