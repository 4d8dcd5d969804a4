# What the R peer scripts share: the runner, a scratch folder, counted checks.
run <- Sys.getenv("ORVA_RUN")
dir <- tempfile("orva_peer"); dir.create(dir)
fails <- 0
check <- function(ok, what) if (!isTRUE(ok)) { cat("FAIL:", what, "\n"); fails <<- fails + 1 }
# The runner's standard output; a failure stops the script with the runner's messages.
orva <- function(...) {
  out <- suppressWarnings(system2(run, c(...), stdout = TRUE, stderr = TRUE))
  status <- attr(out, "status")
  if (!is.null(status) && status != 0) stop(paste(c("orva_run failed:", out), collapse = "\n"))
  out
}

# FASTA, NEXUS and own-format copies of an alignment (a character matrix with taxon row names)
# in Stem.fas, Stem.nex and Stem.orv: the formats the program opens, for a verb to give the same
# from each.
write_copies <- function(chars, stem) {
  seqs <- apply(toupper(chars), 1, paste, collapse = "")
  taxa <- rownames(chars)
  files <- paste0(stem, c(".fas", ".nex", ".orv"))
  writeLines(paste0(">", taxa, "\n", seqs), files[1])
  writeLines(c("#NEXUS", "BEGIN DATA;", sprintf("  DIMENSIONS NTAX=%d NCHAR=%d;", length(seqs), nchar(seqs[1])),
               "  FORMAT DATATYPE=DNA MISSING=? GAP=-;", "  MATRIX", paste0("    ", taxa, " ", seqs), "  ;", "END;"),
             files[2])
  writeLines(c("#Orva", sprintf("!Format DataType=DNA NTaxa=%d NSites=%d Indel=- Missing=?;", length(seqs),
                                nchar(seqs[1])), paste0("#", taxa, "\n", seqs)), files[3])
  files
}
# The runner's output of Verb on each copy (the file goes first, then ...) equals the FASTA one.
same_on_copies <- function(verb, files, ...) {
  args <- shQuote(c(...))
  first <- orva(verb, files[1], args)
  for (f in files[-1]) check(identical(orva(verb, f, args), first), paste(verb, "on", basename(f), "as on FASTA"))
}
