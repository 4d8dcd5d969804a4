# The relative-time method written from its formulas in R, shared by the peer scripts: heights
# from the geometric mean of the two paths with the rate-ratio bound and the direct subtree
# stretch, lineage rates, the analytical height variances with the estimated rate variance.
# Needs ape.
eps <- 1e-12

# The method on a tree whose root has the ingroup first and the outgroup second.
reltime_r <- function(tr, se, ratio = 20) {
  n <- Ntip(tr); m <- n + tr$Nnode; root <- n + 1
  par <- integer(m); par[tr$edge[, 2]] <- tr$edge[, 1]
  kids <- vector("list", m)
  for (i in seq_len(nrow(tr$edge))) kids[[tr$edge[i, 1]]] <- c(kids[[tr$edge[i, 1]]], tr$edge[i, 2])
  bl <- numeric(m); bl[tr$edge[, 2]] <- tr$edge.length
  vb <- numeric(m); vb[tr$edge[, 2]] <- se^2
  a <- kids[[root]][1]; b <- kids[[root]][2]
  bl[b] <- bl[a] + bl[b]; bl[a] <- 0; vb[a] <- vb[a] + vb[b]; vb[b] <- 0
  R <- a
  leaf <- function(v) v <= n
  post <- function(v) if (leaf(v)) v else c(post(kids[[v]][1]), post(kids[[v]][2]), v)
  pre <- function(v) if (leaf(v)) v else c(v, pre(kids[[v]][1]), pre(kids[[v]][2]))
  h <- numeric(m); rate <- rep(1, m); flag <- rep(FALSE, m)
  stretch <- function(c, x) {
    t <- h[par[c]] - x
    if (t < eps) return(invisible())
    x2 <- x * h[c] / t
    h[c] <<- h[c] + x2
    if (!leaf(c)) for (k in kids[[c]]) stretch(k, x2)
  }
  for (v in post(R)) {
    if (leaf(v)) next
    c1 <- kids[[v]][1]; c2 <- kids[[v]][2]
    p1 <- bl[c1] + h[c1]; p2 <- bl[c2] + h[c2]
    if (p1 > eps && p2 > eps && max(p1, p2) / min(p1, p2) < ratio) H <- sqrt(p1 * p2) else {
      H <- max(p1, p2) / ratio; flag[c1] <- TRUE
    }
    h[v] <- H
    stretch(c1, H - p1); stretch(c2, H - p2)
  }
  for (v in pre(R)[-1]) {
    s <- h[par[v]] - h[v]
    rate[v] <- if (bl[v] < eps || s < eps || flag[v]) rate[par[v]] else bl[v] / s
  }
  # variances
  vflag <- seq_len(m) <= n
  vh0 <- vh1 <- vh2 <- Vh <- vr <- numeric(m)
  internal_post <- Filter(function(v) !leaf(v), post(R))
  q <- function(c) if (rate[c] >= eps && bl[c] >= eps) (vb[c] + vr[c]) / rate[c]^2 else 0
  heights_var <- function() for (v in internal_post) {
    c1 <- kids[[v]][1]; c2 <- kids[[v]][2]
    vh1[v] <<- q(c1) + Vh[c1]; vh2[v] <<- q(c2) + Vh[c2]; Vh[v] <<- (vh1[v] + vh2[v]) / 4
  }
  ancestral <- function(v) {
    for (c in kids[[v]]) {
      if (leaf(c) || vflag[c] || h[c] < eps) next
      f <- min(1, h[c] / h[v])^2
      vh0[c] <<- f * (vh0[v] + (if (c == kids[[v]][1]) vh2[v] else vh1[v]) / 4)
      ancestral(c)
    }
  }
  heights_var(); ancestral(R)
  for (v in internal_post) {
    vr[v] <- 0
    if (h[v] > eps) {
      c1 <- kids[[v]][1]; c2 <- kids[[v]][2]; H2 <- h[v]^2
      vr[c1] <- (vh0[v] + vh2[v]) / H2 / 4 + vh1[v] / H2
      vr[c2] <- (vh0[v] + vh1[v]) / H2 / 4 + vh2[v] / H2
    }
  }
  S <- c(0, 0, 0, 0)
  for (v in internal_post) {
    cs <- kids[[v]]
    if (all(bl[cs] > eps) && all(rate[cs] < 10)) for (c in cs) S <- S + c(1, vr[c], rate[c]^2, rate[c])
  }
  K <- 0
  if (S[1] > 0) {
    mu <- S[4] / S[1]; V <- (S[3] / S[1] - mu^2) / mu^2; E <- S[2] / S[1]
    sub <- pre(R)
    if (V > E) { K <- V - E; vr[sub] <- K * bl[sub]^2 } else vr[sub] <- 0
  }
  heights_var(); ancestral(R)
  for (v in internal_post) if (v != R) Vh[v] <- Vh[v] + vh0[v]
  c1 <- kids[[R]][1]; c2 <- kids[[R]][2]
  Vh[R] <- (Vh[c1] + Vh[c2] + K * (bl[c1] + bl[c2])^2 + (sqrt(vb[c1]) + sqrt(vb[c2]))^2) / 4
  sub <- pre(R)
  key <- clade_keys(tr)[sub]
  data.frame(key = key, leaf = sub <= n, height = h[sub], sdh = sqrt(Vh[sub]), rate = rate[sub], stringsAsFactors = FALSE)
}
# The sorted taxon names below every node, as one text per node number.
clade_keys <- function(tr) {
  n <- Ntip(tr)
  tips <- vector("list", n + tr$Nnode)
  for (i in 1:n) tips[[i]] <- tr$tip.label[i]
  for (e in rev(seq_len(nrow(tr$edge))))  # ape's edge order is a pre-order
    tips[[tr$edge[e, 1]]] <- c(tips[[tr$edge[e, 1]]], tips[[tr$edge[e, 2]]])
  sapply(tips, function(t) paste(sort(t), collapse = ","))
}

