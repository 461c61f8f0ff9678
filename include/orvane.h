/*
 * Orvane: reads device tuning files for host applications.
 *
 * Ownership: a DocumentHandle from OpenTuningFile belongs to the caller until
 * it is passed, exactly once, to CloseTuningFile. A text returned by
 * ParseSettings or ParseTuningData belongs to the caller until it is passed,
 * exactly once, to FreeBuffer; it stays valid after its handle is closed. No
 * other pointer the library returns may be freed.
 *
 * Failures: no function throws or aborts. Each failure gives the result
 * stated below (a null handle, a null text, or a caller buffer left as it was
 * or emptied); the reason is not reported.
 *
 * Threads: the library starts no threads and takes no locks. A document is
 * never changed after it is opened, so different handles, and concurrent
 * ParseSettings calls on one handle, may be used from several threads. A
 * handle must not be closed while another call uses it. ParseTuningData
 * rewrites the process-wide constant table: it must not overlap another
 * ParseTuningData call or any GetXmlConstantValue call.
 *
 * Text is 8-bit bytes, NUL-terminated; paths are UTF-8. Result texts are
 * lines separated by CR LF, with no line break after the last line.
 */
#ifndef ORVANE_H
#define ORVANE_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(ORVANE_BUILDING)
#    define ORVANE_API __declspec(dllexport)
#  else
#    define ORVANE_API __declspec(dllimport)
#  endif
#else
#  define ORVANE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An open tuning document. Opaque; only OpenTuningFile makes one. */
typedef struct OrvaneDocument* DocumentHandle;

/*
 * Reads and parses the whole file at `path` (UTF-8). Returns a new handle
 * owned by the caller, or NULL when `path` is NULL or not well-formed UTF-8,
 * the file is missing, unreadable, a directory, a device or a pipe, or
 * 4 GiB or larger, the text is not a well-formed document, or memory runs
 * out. Any well-formed root element gives a handle, whatever its name. The
 * file is not kept open, and while it is read no other reader, writer,
 * renamer or deleter is locked out.
 */
ORVANE_API DocumentHandle OpenTuningFile(const char* path);

/* Releases a handle and its whole document. NULL is ignored. */
ORVANE_API void CloseTuningFile(DocumentHandle handle);

/*
 * Releases a text returned by ParseSettings or ParseTuningData. NULL is
 * ignored. Never pass it the pointer from GetXmlConstantValue.
 */
ORVANE_API void FreeBuffer(char* buffer);

/*
 * Writes the "value" attribute of the root's first "xml_version" child into
 * `buffer` (`size` bytes, counting the NUL). The file at `path` is opened,
 * read and released within the call; no handle is kept.
 * - The value and its NUL fit: they are written.
 * - They do not fit (size at least 1): buffer[0] becomes NUL, nothing else
 *   is written; a value is never truncated.
 * - The file cannot be opened, its root is not "device_data", the element or
 *   attribute is missing, `buffer` is NULL or `size` is 0 or less: the buffer
 *   is left as it was.
 * Safe to call from several threads at once.
 */
ORVANE_API void GetFormatVersion(const char* path, char* buffer, int32_t size);

/*
 * Writes the "brand" and "model" attributes of the root's first "endpoint"
 * child into the two buffers, by the rules of GetFormatVersion, brand first.
 * Without a brand neither buffer is written; with a brand but no model only
 * the brand is. Safe to call from several threads at once.
 */
ORVANE_API void GetBrandAndModel(const char* path, char* brandBuffer, int32_t brandSize,
                                 char* modelBuffer, int32_t modelSize);

/*
 * The settings of an open document as "name=value" lines: one per child of
 * the root's first "setting" element, in document order, with the child's
 * first "value" attribute. A "setting" without children gives the empty text.
 * Returns a new text the caller releases with FreeBuffer, or NULL when
 * `handle` is NULL, the root is not "device_data", there is no "setting"
 * element, a setting has no "value" attribute, or memory runs out. Several
 * threads may call it on one handle at once.
 */
ORVANE_API char* ParseSettings(DocumentHandle handle);

/*
 * The tuning text of one endpoint and profile. First refreshes the
 * process-wide constant table from the document's "constant" element (on
 * every call whose handle is not NULL and whose root is "device_data"), then
 * picks the first "endpoint" child of the root whose "type" equals
 * `endpointType` and whose "operating_mode", "brand" and "model" equal the
 * corresponding arguments (an empty argument matches anything) and that
 * holds a "profile" child whose "type" equals `profileType`; the first such
 * profile is used. The text is "frequency=<value>", then the "[tuning-cp] :"
 * and "[tuning-vlldp] :" sections, each after a blank line, one
 * "name=value" line per entry (a section the profile lacks is left out).
 * Returns a new text the caller releases with FreeBuffer, or NULL when
 * nothing matches, an argument is NULL, the table holds no "frequency", a
 * preset names a missing constant, or memory runs out.
 * Must not overlap another ParseTuningData or any GetXmlConstantValue call.
 */
ORVANE_API char* ParseTuningData(DocumentHandle handle, const char* endpointType, const char* operatingMode,
                                 const char* endpointBrand, const char* endpointModel,
                                 const char* profileType);

/*
 * The value of a named constant from the process-wide table that
 * ParseTuningData fills (an empty value gives a pointer to an empty text).
 * The text belongs to the library: do not write to it or free it. It stays
 * valid until the next ParseTuningData call or until the library is
 * unloaded; closing documents does not affect it. Returns NULL when the name
 * is not in the table or `constantName` is NULL. Calls may overlap each
 * other but not a ParseTuningData call.
 */
ORVANE_API const char* GetXmlConstantValue(const char* constantName);

#ifdef __cplusplus
}
#endif

#endif /* ORVANE_H */
