// PDF and PostScript documents, rendered with Ghostscript into PWG raster of
// the whole sheet at the job's resolution (each page fitted to the sheet
// unless print-scaling is none) and printed page by page like a raster
// document. A PDF that does not end with its end-of-file marker is taken to
// be cut short and is not printed.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace qn::papp {

bool RenderDocument(pappl_job_t* job, pappl_device_t* device, void* pData);

// PWG and Apple raster documents that the framework spooled to a file (the
// test page), read page by page like the renderer's raster.
bool RenderRasterFile(pappl_job_t* job, pappl_device_t* device, void* pData);

// The framework's MIME filters: the formats Ghostscript renders and raster files.
void AddDocumentFilters(pappl_system_t* system);

// Whether the bytes of a PDF file end with its end-of-file marker: "%%EOF"
// within its last kilobyte.
bool PdfLooksComplete(const std::string& path);

}  // namespace qn::papp
