-- When a public profile's logo was uploaded, for the operator console's logo gallery; a logo
-- stored before this column takes the profile's last change as its time. The gallery reads the
-- profiles with a logo newest first through the partial index.
ALTER TABLE public_pm_profiles ADD COLUMN IF NOT EXISTS logo_uploaded_at TIMESTAMPTZ;
UPDATE public_pm_profiles SET logo_uploaded_at = updated_at WHERE logo_s3_key IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_public_pm_profiles_logo ON public_pm_profiles (logo_uploaded_at DESC, id)
    WHERE logo_s3_key IS NOT NULL;
