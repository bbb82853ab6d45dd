# The writers' log texts as Shift-JIS (code page 932) C strings: the header that each
# writer's gen_*_texts.py prints, written once. Bytes outside printable ASCII, and the quote,
# backslash and question mark, become hexadecimal escapes closed by "" so that the next
# character cannot join them.
def print_header(generator, what, namespace, texts):
    print("// Written by %s: %s in Shift-JIS." % (generator, what))
    print("#pragma once\n\nnamespace %s {\n" % namespace)
    for name, text in texts:
        body = "".join(
            chr(b) if 0x20 <= b < 0x7F and chr(b) not in '"\\?' else "\\x%02x\"\"" % b
            for b in text.encode("cp932"))
        print('constexpr const char %s[] = "%s";' % (name, body))
    print("\n}  // namespace %s" % namespace)
